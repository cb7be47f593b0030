// The statements of a script compiled as play compiles them, in the order its run loop takes them,
// with the blocks of "text" and "stand" read as their commands read them: what play stops on, and
// the story's ways through the script, for the package writer (GxWriteGamePackage).
#include <algorithm>
#include <utility>

#include "core/GxString.h"
#include "game/GxGameCommand.h"
#include "moa/GxMoaBuiltinDefault.h"
#include "moa/GxMoaCompiler.h"
#include "moa/GxMoaNames.h"
#include "tests/support/GxGamePackageChecks.h"

namespace gxpack {

namespace {

// The line of the end word after a token the block cannot hold, before the next label or block; -1
// when there is none (the block has no end).
int32_t EndWordFurtherOn(const GxMoaScript& script, GxMoaRunPos p, std::u16string_view endWord)
{
    while (script.NextToken(p) && script.CheckPos(p) != -2) {
        if (script.CheckPos(p) != 1) continue;
        const GxMoaToken& t = script.GetTokenAt(p);
        if (t.GetType() == MOATOKEN_LABEL) return -1;
        if (t.GetType() != MOATOKEN_BUILTIN) continue;
        if (t.GetStringView() == endWord) return p.m_Line;
        if (t.GetStringView() == u"text" || t.GetStringView() == u"stand") return -1;
    }
    return -1;
}

std::string AsciiSpeakerFault(std::u16string_view word, bool stops)
{
    const std::string text = GxWideToUtf8(word);
    return "this line starts with the ASCII word " + text + " and \"「\": play reads it as a statement, not as a spoken line, " +
           (stops ? "and stops the story on it" : "and never shows it") +
           " (a spoken line starts with a character that is not ASCII, or with \">\": write > " + text + "「...」)";
}

// The step the run loop takes at `p`: the first token from there on, or the script's end; -2
// when no step stands there.
int32_t StepAt(const GxMoaScript& script, const GxFlowScript& flow, GxMoaRunPos p)
{
    for (;;) {
        const int32_t where = script.CheckPos(p);
        if (where == -2) return GxFlowStep::kEnd;
        if (where == 1) {
            const int32_t step = flow.StepAt(p.m_Line, p.m_Pos);
            return step < 0 ? GxFlowStep::kEnd - 1 : step;
        }
        if (!script.NextToken(p)) return GxFlowStep::kEnd;
    }
}

// Where the run loop goes on from an IF at `p`: into each body of its chain, and past the chain
// when no plain ELSE ends it.
std::vector<GxMoaRunPos> IfWays(const GxMoaScript& script, GxMoaRunPos q)
{
    std::vector<GxMoaRunPos> ways;
    for (;;) {
        const GxMoaToken& head = script.GetTokenAt(q);
        GxMoaRunPos brace;
        if (!script.SkipToBlockStart(brace, q.m_Line, q.m_Pos)) return ways;
        GxMoaRunPos body = brace;
        script.NextToken(body);
        ways.push_back(body);
        if (head.GetType() == MOATOKEN_ELSE && head.GetBranchLine(1) == -1) return ways;
        GxMoaRunPos after = script.GetTokenAt(brace).GetBranchPos(0);
        script.NextToken(after);
        if (!(after.m_Line > q.m_Line || (after.m_Line == q.m_Line && after.m_Pos > q.m_Pos))) return ways;
        if (script.CheckPos(after) != 1 || script.GetTokenAt(after).GetType() != MOATOKEN_ELSE) {
            ways.push_back(after);
            return ways;
        }
        q = after;
    }
}

// Where the run loop goes on from the "}" of an IF or ELSE body at `p`: past the ELSE parts after it.
GxMoaRunPos PastElseChain(const GxMoaScript& script, GxMoaRunPos p)
{
    GxMoaRunPos q = p;
    script.NextToken(q);
    while (script.CheckPos(q) == 1 && script.GetTokenAt(q).GetType() == MOATOKEN_ELSE) {
        GxMoaRunPos brace;
        if (!script.SkipToBlockStart(brace, q.m_Line, q.m_Pos)) break;
        GxMoaRunPos end = script.GetTokenAt(brace).GetBranchPos(0);
        if (!(end.m_Line > q.m_Line || (end.m_Line == q.m_Line && end.m_Pos > q.m_Pos))) break;
        q = end;
        script.NextToken(q);
    }
    return q;
}

// What a statement from `p` to `out` does to the story's way: its jumps, calls and choices with
// the labels they name, return(), exit(), a change of screen. Whether it goes on to `out`.
bool StatementWays(const GxMoa& program, const GxMoaScript& script, GxMoaRunPos p, GxMoaRunPos out, GxFlowScript& flow)
{
    GxFlowStep& step = flow.steps.back();
    step.targetBegin = static_cast<int32_t>(flow.targets.size());
    using B = GxMoaBuiltinId;
    const std::vector<GxMoaToken>& tokens = script.m_Lines[static_cast<size_t>(p.m_Line)].m_Tokens;
    const size_t end = out.m_Line == p.m_Line ? static_cast<size_t>(std::max(out.m_Pos, p.m_Pos)) : tokens.size();
    bool goesOn = true;
    std::vector<std::pair<size_t, size_t>> args;
    const auto target = [&](const GxMoaToken* t, std::u16string_view word, bool call, int32_t* computed, bool* empty) {
        // `word` is the command token's own text, which lives as long as the program.
        if (!t) {
            *computed = p.m_Line;
            return;
        }
        if (t->GetStringView().empty()) {
            *empty = true;
            return;
        }
        if (const GxMoaLabelDefinition* def = program.FindLabelInScript(t->GetStringView(), &script)) {
            flow.targets.push_back({def, word, call});
            ++step.targetCount;
        }
    };
    const size_t stop = std::min(end, tokens.size());
    for (size_t i = static_cast<size_t>(std::max(p.m_Pos, 0)); i < stop; ++i) {
        const GxMoaToken& t = tokens[i];
        if (t.GetType() != MOATOKEN_BUILTIN) continue;
        // A command word without "(" is a call without arguments (jumptotitle goes to the title).
        if (i + 1 < tokens.size() && tokens[i + 1].GetType() == MOATOKEN_BRACKETOPEN) {
            if (!CallArguments(tokens, i + 1, args)) continue;
        } else {
            args.clear();
        }
        const std::u16string_view name = t.GetStringView();
        bool empty = false;
        switch (static_cast<B>(t.GetInt())) {
        case B::Jump:
        case B::Call: {
            if (args.empty()) break;  // no argument: nothing happens
            const bool call = t.GetInt() == GxMoaBuiltinIndex(B::Call);
            target(LiteralArgument(tokens, args, 0), name, call, call ? &step.computedCallLine : &step.computedJumpLine, &empty);
            goesOn = goesOn && call;
            break;
        }
        case B::JumpIf:
        case B::CallIf: {
            const bool call = t.GetInt() == GxMoaBuiltinIndex(B::CallIf);
            for (size_t a = 1; a < 3 && a < args.size(); ++a)
                target(LiteralArgument(tokens, args, a), name, call, call ? &step.computedCallLine : &step.computedJumpLine, &empty);
            // A condition may take either way; an empty or computed label goes on.
            if (!call && args.size() >= 3 && !empty && step.computedJumpLine < 0) goesOn = false;
            break;
        }
        case B::Return: step.kind = GxFlowStep::Kind::Return; break;
        case B::ReturnIf: step.kind = GxFlowStep::Kind::ReturnIf; break;
        case B::Exit: step.kind = GxFlowStep::Kind::Exit; break;
        default:
            if (name == u"sel.go" || name == u"sel.gosub") {
                const bool call = name == u"sel.gosub";
                for (size_t a = 0; a < args.size(); ++a)
                    target(LiteralArgument(tokens, args, a), name, call, call ? &step.computedCallLine : &step.computedJumpLine, &empty);
            } else if (name == u"jumptotitle" || name == u"bmap_jumptoselect") {
                step.kind = GxFlowStep::Kind::ScreenChange;
            }
            break;
        }
    }
    if (step.kind != GxFlowStep::Kind::On && step.kind != GxFlowStep::Kind::ReturnIf) return false;
    return goesOn;
}

}  // namespace

// The block of `word` (on `line`) read from `at`, which is left past it.
BlockRead ReadBlock(const GxMoaScript& script, std::u16string_view word, int32_t line, GxMoaRunPos& at)
{
    const std::u16string endWord = u"end" + std::u16string(word);
    BlockRead r;
    bool ended = false;
    const GxMoaToken* bad = GxReadScriptBlock(script, at, endWord, r.parts, &ended);
    r.whole = !bad && ended;
    r.faultLine = line;
    if (r.whole) return r;
    const std::string opens = "`" + GxWideToUtf8(word) + "` on line " + std::to_string(line + 1);
    const std::string ends = "`" + GxWideToUtf8(endWord) + "`";
    if (!bad) {
        r.fault = opens + " has no " + ends + ": play shows every line to the end of the script as its text";
        return r;
    }
    const bool stand = word == u"stand";
    const int32_t endLine = EndWordFurtherOn(script, at, endWord);
    if (endLine < 0) {
        r.fault = opens + " has no " + ends + ": play stops the story there, as the block runs into " + TokenInWords(*bad) +
                  " on line " + std::to_string(at.m_Line + 1) + ", which no block may hold";
        return r;
    }
    r.faultLine = at.m_Line;
    const int32_t type = bad->GetType();
    if (type == MOATOKEN_VARIABLE || type == MOATOKEN_INT || type == MOATOKEN_FLOAT) {
        // A part or a line written without its quotes.
        const std::string text = type == MOATOKEN_VARIABLE ? GxWideToUtf8(bad->GetStringView()) : GxWideToUtf8(NumberText(*bad));
        const std::string kind = type == MOATOKEN_VARIABLE ? "a bare word" : "a number";
        r.fault = stand ? opens + ": its part " + text + " is " + kind + ", and a part must be a quoted text (\"" + text +
                              "\"): play stops the story there"
                        : opens + ": its line " + text + " is " + kind + ", and a line of the block must be a text line (> " +
                              text + ") or a quoted text (\"" + text + "\"): play stops the story there";
        return r;
    }
    r.fault = opens + " holds " + TokenInWords(*bad) + " before its " + ends + " on line " + std::to_string(endLine + 1) +
              (stand ? ", and a stand block holds only its parts, each a quoted text"
                     : ", and a text block holds only text lines and quoted texts") +
              ": play stops the story there";
    return r;
}

// What play's compiler refused on a line, in an author's words, followed by play's own words
// (without the compiler's inner names).
std::string CompileFault(const CheckProgram& program, const GxMoaScript& script, int32_t line, std::string_view what)
{
    if (program.message.empty()) return std::string(what) + " does not compile as play reads it (" + GxWideToUtf8(program.said) + ")";
    // The message is "Phase_Name words"; the token is found again on the line by its debug form.
    const size_t blank = program.message.find(u' ');
    const std::u16string words = blank == std::u16string::npos ? program.message : program.message.substr(blank + 1);
    const GxMoaToken* at = nullptr;
    if (line >= 0 && line < script.GetLineCount())
        for (const GxMoaToken& t : script.m_Lines[static_cast<size_t>(line)].m_Tokens)
            if (GxMoaGetTokenDebugText(t) == program.token) {
                at = &t;
                break;
            }
    const std::string token = at ? TokenInWords(*at)
                              : program.token == GxMoaGetTokenTypeName(MOATOKEN_END) ? "the end of the line" : "a token";
    const auto says = [&](std::u16string_view s) { return words.find(s) != std::u16string::npos; };
    std::string fault;
    if (says(u"式として認識できないトークンです"))
        fault = at && at->GetType() == MOATOKEN_UNKNOWN
                    ? GxWideToUtf8(at->GetStringView()) + " names no command, function or variable"
                    : token + " cannot stand in an expression";
    else if (says(u"右側に項が存在しない")) fault = "a term is missing before " + token;
    else if (says(u"左側に項が存在しない")) fault = "a term is missing after " + token;
    else if (says(u"次に来るべき記号")) {
        const size_t from = words.find(u"記号 ") + 3;
        const size_t to = words.find(u" がありません");
        const std::u16string due = to != std::u16string::npos && to > from ? words.substr(from, to - from) : u"";
        fault = "\"" + GxWideToUtf8(due) + "\" is due where " + token + " stands";
    } else if (says(u"式に予期しない記号")) fault = token + " where \",\" or \")\" is due";
    else if (says(u"式に間違いがあります")) fault = "the expression does not end where " + token + " stands";
    else if (says(u"代入式が不正です")) fault = token + " where an assignment is due";
    else if (says(u"入れ子が深すぎます")) fault = "the expression nests too deep";
    else if (says(u"配列変数名がありません")) fault = "\"[\" without an array's name before it";
    const std::string play = std::string(what) + " does not compile as play reads it (" + GxWideToUtf8(words) + ")";
    return fault.empty() ? play : fault + ": " + play;
}

// A line that starts with an ASCII word and "「" (Ruko「...」): meant as a spoken line, but only a
// line that starts with a character that is not ASCII is one, so play reads it as a statement.
// The word; empty for any other line.
std::u16string AsciiSpeaker(const std::vector<GxMoaToken>& tokens)
{
    if (tokens.empty()) return {};
    const int32_t type = tokens[0].GetType();
    if (type != MOATOKEN_VARIABLE && type != MOATOKEN_ARRAYVARIABLE && type != MOATOKEN_UNKNOWN) return {};
    const std::u16string_view first = tokens[0].GetStringView();
    size_t n = 0;
    while (n < first.size() && first[n] < 0x80) ++n;
    if (n == 0) return {};
    if (n < first.size()) return first[n] == u'「' ? std::u16string(first.substr(0, n)) : std::u16string();
    if (tokens.size() > 1 && tokens[1].GetStringView().substr(0, 1) == u"「") return std::u16string(first);
    return {};
}

// Every statement of the script, in the order the run loop takes them, compiled as play compiles
// it; the blocks of "text" and "stand" read as their commands read them. A finding for each
// statement play stops on (unless its line has one already), and the story's ways through the
// script into `flow`.
bool CompileStatements(CheckProgram& program, const GxMoaScript& script, Findings& findings, GxFlowScript& flow)
{
    bool ok = true;
    GxMoaOpcodeList list;
    GxMoaRunPos p(0, 0);
    bool afterIfBody = false;  // an ELSE is met only where an IF's body ends
    // The places each step goes on to, in the order of the steps.
    std::vector<std::pair<int32_t, GxMoaRunPos>> ways;
    flow.steps.reserve(static_cast<size_t>(script.GetLineCount()));
    const auto fail = [&](int32_t line, const std::string& why) {
        if (!findings.ErrorAt(line)) findings.Add(line, true, why);
        flow.steps.back().kind = GxFlowStep::Kind::Stop;
        ok = false;
        script.NextLine(p);
        afterIfBody = false;
    };
    for (int32_t guard = 0; script.CheckPos(p) != -2; ++guard) {
        if (script.CheckPos(p) != 1) {
            if (!script.NextToken(p)) break;
            continue;
        }
        const GxMoaToken& t = script.GetTokenAt(p);
        const int32_t line = p.m_Line;
        const bool elseAllowed = afterIfBody;
        afterIfBody = false;
        GxFlowStep& step = flow.steps.emplace_back();
        step.line = p.m_Line;
        step.pos = p.m_Pos;
        const int32_t index = static_cast<int32_t>(flow.steps.size()) - 1;
        const auto next = [&](const GxMoaRunPos& to) { ways.emplace_back(index, to); };
        GxMoaRunPos out;
        list.clear();
        if (GxMoaIsLoopWord(t.GetType())) {
            const std::string word = GxWideToUtf8(GxMoaGetTokenTypeName(t.GetType()));
            fail(line, word + " is a control word play does not run (未実装の制御構造です[" + word + "]): play stops the story here");
            continue;
        }
        if (GxMoaIsDeclarationStart(t.GetType())) {
            script.NextLine(p);
            next(p);
            continue;
        }
        // A line meant as a spoken one: a statement of one word play gets past without showing it.
        if (const std::u16string speaker = p.m_Pos == 0 ? AsciiSpeaker(script.m_Lines[static_cast<size_t>(line)].m_Tokens)
                                                         : std::u16string();
            !speaker.empty()) {
            program.Clear();
            const bool compiles = t.GetType() != MOATOKEN_UNKNOWN && GxMoaCompiler::Phase_Expr(&script, list, p, out, 0) &&
                                  (out.m_Line > line || script.CheckPos(out) != 1);
            if (!compiles) {
                fail(line, AsciiSpeakerFault(speaker, true));
                continue;
            }
            findings.Add(line, false, AsciiSpeakerFault(speaker, false));
            script.NextLine(p);
            next(p);
            continue;
        }
        switch (t.GetType()) {
        case MOATOKEN_BUILTIN:
        case MOATOKEN_VARIABLE:
        case MOATOKEN_ARRAYVARIABLE: {
            program.Clear();
            if (!GxMoaCompiler::Phase_Expr(&script, list, p, out, 0)) {
                fail(line, CompileFault(program, script, line, "the statement") + ": play stops the story here");
                continue;
            }
            if (!script.CheckPos(out) || !(out.m_Line > p.m_Line || out.m_Pos > p.m_Pos)) script.NextToken(out);
            const bool goesOn = StatementWays(program, script, p, out, flow);
            const std::u16string_view word = t.GetStringView();
            if (t.GetType() == MOATOKEN_BUILTIN && (word == u"text" || word == u"stand")) {
                const BlockRead block = ReadBlock(script, word, line, out);
                if (!block.whole) {
                    if (!findings.ErrorAt(block.faultLine)) findings.Add(block.faultLine, true, block.fault);
                    step.kind = GxFlowStep::Kind::Stop;
                    ok = false;
                }
            }
            if (goesOn && step.kind != GxFlowStep::Kind::Stop) next(out);
            p = out;
            continue;
        }
        case MOATOKEN_IF:
        case MOATOKEN_ELSE: {
            if (t.GetType() == MOATOKEN_ELSE && !elseAllowed) {
                fail(line, "ELSE where no IF's body ends: play stops the story here (不正なELSE文です)");
                continue;
            }
            GxMoaRunPos n = t.GetBranchPos(1);
            if (n.m_Line >= 0) {
                program.Clear();
                if (!GxMoaCompiler::Phase_Expr(&script, list, n, out, 0)) {
                    fail(line, CompileFault(program, script, line, "the condition") + ": play stops the story here");
                    continue;
                }
            }
            GxMoaRunPos brace;
            if (!script.SkipToBlockStart(brace, p.m_Line, p.m_Pos)) {
                fail(line, "the block has no \"{\"");
                continue;
            }
            for (const GxMoaRunPos& way : IfWays(script, p)) next(way);
            p = brace;
            script.NextToken(p);
            continue;
        }
        case MOATOKEN_BLOCKEND:
            if (t.GetInt() == MOABLOCK_IF || t.GetInt() == MOABLOCK_ELSE) {
                afterIfBody = true;
                next(PastElseChain(script, p));
                script.NextToken(p);
                continue;
            }
            fail(line, "\"}\" closes a block play does not run (未実装のブロック終端です): play stops the story here");
            continue;
        case MOATOKEN_UNKNOWN: {
            // A layer operation: name[.operation](arguments), compiled as the game compiles it;
            // whatever follows its ")" is passed over.
            program.Clear();
            GxMoaRunPos at;
            const bool compiled = GxMoaCompiler::Phase_Skip(at, MOATOKEN_UNKNOWN, &script, p) &&
                                  GxMoaCompiler::Phase_Skip(at, MOATOKEN_BRACKETOPEN, &script, at) &&
                                  GxMoaCompiler::Phase_Element(&script, list, at, at, 0) &&
                                  GxMoaCompiler::Phase_Skip(at, MOATOKEN_BRACKETCLOSE, &script, at);
            if (!compiled && !program.said.empty()) {
                fail(line, CompileFault(program, script, line, "the statement") + ": play stops the story here");
                continue;
            }
            script.NextLine(p);
            next(p);
            continue;
        }
        case MOATOKEN_BLOCKSTART:
        case MOATOKEN_LABEL:
        case MOATOKEN_COMMANDSTART:
        case MOATOKEN_TEXT:
        case MOATOKEN_BREAKPOINT:
        case MOATOKEN_END:
            script.NextToken(p);
            next(p);
            continue;
        default:
            fail(line, "a statement cannot start with " + TokenInWords(t) + " (処理できないトークンです): play stops the story here");
            continue;
        }
    }
    flow.lineFirst.assign(static_cast<size_t>(script.GetLineCount()) + 1, static_cast<int32_t>(flow.steps.size()));
    for (size_t i = flow.steps.size(); i-- > 0;) flow.lineFirst[static_cast<size_t>(flow.steps[i].line)] = static_cast<int32_t>(i);
    for (size_t line = flow.lineFirst.size() - 1; line-- > 0;)
        flow.lineFirst[line] = std::min(flow.lineFirst[line], flow.lineFirst[line + 1]);
    // A line the checks found play stopping on goes nowhere; every other step goes on where the
    // run loop takes it.
    size_t w = 0;
    for (size_t i = 0; i < flow.steps.size(); ++i) {
        GxFlowStep& s = flow.steps[i];
        if (findings.ErrorAt(s.line)) s.kind = GxFlowStep::Kind::Stop;
        const bool stops = s.kind == GxFlowStep::Kind::Stop;
        if (stops) {
            s.targetCount = 0;
            s.computedJumpLine = s.computedCallLine = -1;
        }
        s.nextBegin = static_cast<int32_t>(flow.next.size());
        for (; w < ways.size() && ways[w].first == static_cast<int32_t>(i); ++w) {
            const int32_t n = stops ? GxFlowStep::kEnd - 1 : StepAt(script, flow, ways[w].second);
            if (n >= GxFlowStep::kEnd) flow.next.push_back(n);
        }
        s.nextCount = static_cast<int32_t>(flow.next.size()) - s.nextBegin;
    }
    return ok;
}

}  // namespace gxpack
