/*
 * Keeps the records of the block stack (their saved form, look-ups over the stack, and identity
 * checks that tell whether saved frames still match the loaded scripts) and runs one statement's
 * opcode list. Eval_Token compiles a statement into the top block's list with
 * GxMoaCompiler::Phase_Expr, and Exec_Opcode then runs that list through an Execution, which
 * pushes and pops values on the worker's value stack opcode by opcode. Each opcode is charged as
 * work. After each opcode, a change in the value-refusal counter stops the statement. Because a
 * builtin may push or pop blocks, the running block is held by index and serial number and checked
 * again after every builtin call.
 */
#include "moa/GxMoaExec.h"

#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxWork.h"
#include "moa/GxMoaBuiltin.h"
#include "moa/GxMoaWorker.h"

// ---------------------------------------------------------------- blocks

namespace {

// Serials start at 1 and are taken with a relaxed increment, since only their distinctness
// matters.
std::atomic<uint64_t> g_NextBlockSerial{1};

}  // namespace

// Gives the display name of a block type; any value not listed gets the unknown name.
std::u16string_view GxMoaGetBlockTypeName(int32_t blockType)
{
    switch (blockType) {
    case MOABLOCK_NORMAL: return u"通常ブロック";
    case MOABLOCK_FUNCTION: return u"関数ブロック";
    case MOABLOCK_IF: return u"IFブロック";
    case MOABLOCK_ELSE: return u"ELSEブロック";
    case MOABLOCK_WHILE: return u"WHILEブロック";
    case MOABLOCK_FOR: return u"FORブロック";
    case MOABLOCK_DO: return u"DOブロック";
    case MOABLOCK_SUB: return u"通常SUBブロック";
    default: return u"不明";
    }
}

// Each element gets a new serial, which Execution and Eval_Token compare to tell whether the block
// a statement began in is still the one on top.
GxMoaExecStackElement::GxMoaExecStackElement() : m_Serial(g_NextBlockSerial.fetch_add(1, std::memory_order_relaxed))
{
    ResetOpcodeList();
}

// Used before each compile and before reading, so a list never carries entries from an earlier
// statement; the position returns to 0.
void GxMoaExecStackElement::ResetOpcodeList()
{
    m_OpcodeList.clear();
    m_OpcodeList.reserve(16);
    m_OpcodePos = 0;
}

// The order (type, position, variables, counted opcode list, opcode position) must match Read.
// True only when the writer holds no error at all, including errors from before this call.
bool GxMoaExecStackElement::Write(GxContentWriterBase& writer) const
{
    writer.WriteGxS32Alt("m_BlockType", m_BlockType);
    m_Pos.Write(writer);
    m_Variables.Write(writer, MOASAVE_ALL);
    writer.WriteListBegin("m_OpcodeList", "", static_cast<uint32_t>(m_OpcodeList.size()));
    for (const GxMoaVariable& entry : m_OpcodeList) entry.Write(writer);
    writer.WriteListEnd();
    writer.WriteGxS32Alt("m_OpcodePos", m_OpcodePos);
    return writer.GetErrorCount() == 0;
}

// Errors are counted from the reader's count on entry, and after the first new error the remaining
// parts are not read. The list then stays empty and the position stays at 0 from ResetOpcodeList.
// The result is false when the reader holds any error, even an older one.
bool GxMoaExecStackElement::Read(GxContentReaderBase& reader, GxMoaWorker* worker)
{
    const int errors = reader.GetErrorCount();
    reader.ReadGxS32Alt("m_BlockType", m_BlockType);
    m_Pos.Read(reader);
    m_Pos.m_pScriptEntity =
        (worker && !m_Pos.m_ScriptName.empty()) ? worker->FindScriptEntity(m_Pos.m_ScriptName) : nullptr;
    m_Variables.Read(reader, MOASAVE_ALL);
    ResetOpcodeList();
    uint32_t count = 0;
    if (reader.GetErrorCount() == errors && reader.ReadListBegin("m_OpcodeList", count)) {
        // The count only bounds the loop: each entry is read before it is kept.
        for (uint32_t i = 0; i < count && reader.GetErrorCount() == errors; ++i) {
            GxMoaVariable entry;
            // An entry is kept only when both its own Read and the reader's error count agree that
            // it was read whole.
            if (entry.Read(reader) && reader.GetErrorCount() == errors) m_OpcodeList.push_back(std::move(entry));
        }
        if (reader.GetErrorCount() == errors) reader.ReadListEnd();
    }
    if (reader.GetErrorCount() == errors) reader.ReadGxS32Alt("m_OpcodePos", m_OpcodePos);
    return reader.GetErrorCount() == 0;
}

// Null on an empty stack. The pointer is into the stack's storage and goes stale after any push.
GxMoaExecStackElement* GxMoaGetExecStackTop(GxMoaExecStack& stack)
{
    return stack.empty() ? nullptr : &stack.back();
}

// Searches from the top, so the innermost normal block wins. For [NORMAL, FUNCTION, NORMAL, IF]
// the result is 2, and -1 when there is none.
int32_t GxMoaFindNormalBlockIndex(const GxMoaExecStack& stack)
{
    for (size_t i = stack.size(); i-- > 0;) {
        if (stack[i].m_BlockType == MOABLOCK_NORMAL) return static_cast<int32_t>(i);
    }
    return -1;
}

GxMoaExecStackElement* GxMoaFindNormalBlock(GxMoaExecStack& stack)
{
    const int32_t i = GxMoaFindNormalBlockIndex(stack);
    return i < 0 ? nullptr : &stack[static_cast<size_t>(i)];
}

// Stops at the first block from the top that is not an inner block, so anything beneath it stays.
void GxMoaUnwindInnerBlocks(GxMoaExecStack& stack)
{
    while (!stack.empty() && GxMoaIsInnerBlock(stack.back().m_BlockType)) stack.pop_back();
}

// Checks from the bottom and returns the first element whose script is missing or does not hold
// its position. An empty script name always counts as stray.
const GxMoaExecStackElement* GxMoaFindStrayElement(const GxMoaExecStack& stack, const GxMoa& program)
{
    for (const GxMoaExecStackElement& e : stack) {
        const GxMoaScript* script = e.m_Pos.m_ScriptName.empty() ? nullptr : program.FindScript(e.m_Pos.m_ScriptName);
        if (!script || !script->HoldsRunPos(e.m_Pos)) return &e;
    }
    return nullptr;
}

// One identity per distinct script name, in order of first appearance from the bottom; elements
// with an empty or unknown name are skipped. The 64-bit code identity is stored as its high 32
// bits in m_CodeCRC32 and its low 32 bits in m_CodeSize.
std::vector<GxMoaScriptIdentity> GxMoaStackScriptIdentities(const GxMoaExecStack& stack, const GxMoa& program)
{
    std::vector<GxMoaScriptIdentity> identities;
    std::unordered_set<std::u16string_view> met;
    for (const GxMoaExecStackElement& e : stack) {
        const std::u16string& name = e.m_Pos.m_ScriptName;
        const GxMoaScript* script = name.empty() ? nullptr : program.FindScript(name);
        if (!script || !met.insert(name).second) continue;
        const uint64_t code = script->GetCodeIdentity();
        identities.push_back(
            GxMoaScriptIdentity{name, static_cast<uint32_t>(code >> 32), static_cast<uint32_t>(code)});
    }
    return identities;
}

// Rebuilds the 64-bit value as (m_CodeCRC32 << 32) | m_CodeSize. A script that is missing, or
// whose identity is 0, always counts as changed, even when 0 was recorded.
const GxMoaScriptIdentity* GxMoaFindChangedScript(const std::vector<GxMoaScriptIdentity>& recorded,
                                                  const GxMoa& program)
{
    for (const GxMoaScriptIdentity& i : recorded) {
        const GxMoaScript* script = i.m_ScriptName.empty() ? nullptr : program.FindScript(i.m_ScriptName);
        const uint64_t code = script ? script->GetCodeIdentity() : 0;
        if (code == 0 || code != (static_cast<uint64_t>(i.m_CodeCRC32) << 32 | i.m_CodeSize)) return &i;
    }
    return nullptr;
}

// An element with an empty name passes only if an identity with an empty name was recorded.
const GxMoaExecStackElement* GxMoaFindUnrecordedElement(const GxMoaExecStack& stack,
                                                         const std::vector<GxMoaScriptIdentity>& recorded)
{
    std::unordered_set<std::u16string_view> names;
    for (const GxMoaScriptIdentity& i : recorded) names.insert(i.m_ScriptName);
    for (const GxMoaExecStackElement& e : stack)
        if (!names.contains(e.m_Pos.m_ScriptName)) return &e;
    return nullptr;
}

namespace {

// The identities of a stack's blocks: the line records are a look-up, and the script keeps each
// identity of 103 it has walked for.
class FrameCodes
{
public:
    FrameCodes(const GxMoa& program, GxMoaFrameCode kind) : m_Program(program), m_Kind(kind) {}
    // The charge grows with the name's length and is made before the look-up. An empty or unknown
    // name gives 0, which the callers treat as a change.
    uint64_t Of(std::u16string_view name, int32_t line)
    {
        GxChargeWork(kGxWorkPerScriptToken + name.size());
        const GxMoaScript* script = name.empty() ? nullptr : m_Program.FindScript(name);
        if (!script) return 0;
        return m_Kind == GxMoaFrameCode::LineRecords ? script->GetLineIdentity(line) : script->GetPrefixIdentity(line);
    }

private:
    const GxMoa& m_Program;
    const GxMoaFrameCode m_Kind;
};

}  // namespace

// Makes a one-off FrameCodes for a single look-up.
uint64_t GxMoaFrameCodeIdentity(const GxMoa& program, std::u16string_view script, int32_t line, GxMoaFrameCode kind)
{
    return FrameCodes(program, kind).Of(script, line);
}

// One frame per element in stack order, duplicates included, always by line records. An unknown
// script gives a code of 0, stored as two zero halves.
std::vector<GxMoaFrameIdentity> GxMoaStackFrameIdentities(const GxMoaExecStack& stack, const GxMoa& program)
{
    FrameCodes codes(program, GxMoaFrameCode::LineRecords);
    std::vector<GxMoaFrameIdentity> frames;
    frames.reserve(stack.size());
    for (const GxMoaExecStackElement& e : stack) {
        const uint64_t code = codes.Of(e.m_Pos.m_ScriptName, e.m_Pos.m_Line);
        frames.push_back(GxMoaFrameIdentity{e.m_Pos.m_ScriptName, e.m_Pos.m_Line, static_cast<uint32_t>(code >> 32),
                                            static_cast<uint32_t>(code)});
    }
    return frames;
}

// For line records, every recorded frame is checked in order. Otherwise only one frame per script
// is checked: the one with the greatest line, kept at the slot where its script first appeared.
// For example [(a,10),(b,3),(a,25)] gives [(a,25),(b,3)]. The pointers and the map's names point
// into recorded, which must outlive the result.
std::vector<const GxMoaFrameIdentity*> GxMoaFramesToCheck(const std::vector<GxMoaFrameIdentity>& recorded,
                                                          GxMoaFrameCode kind)
{
    std::vector<const GxMoaFrameIdentity*> frames;
    frames.reserve(kind == GxMoaFrameCode::LineRecords ? recorded.size() : 0);
    if (kind == GxMoaFrameCode::LineRecords) {
        for (const GxMoaFrameIdentity& f : recorded) frames.push_back(&f);
        return frames;
    }
    std::unordered_map<std::u16string_view, size_t> deepest;
    for (const GxMoaFrameIdentity& f : recorded) {
        GxChargeWork(kGxWorkPerScriptToken + f.m_ScriptName.size());
        const auto [at, added] = deepest.emplace(f.m_ScriptName, frames.size());
        if (added) frames.push_back(&f);
        else if (f.m_Line > frames[at->second]->m_Line) frames[at->second] = &f;
    }
    return frames;
}

// Returns the first checked frame whose identity is now 0 or differs from the recorded halves put
// back together; null when all match.
const GxMoaFrameIdentity* GxMoaFindChangedFrame(const std::vector<GxMoaFrameIdentity>& recorded, const GxMoa& program,
                                                GxMoaFrameCode kind)
{
    FrameCodes codes(program, kind);
    for (const GxMoaFrameIdentity* f : GxMoaFramesToCheck(recorded, kind)) {
        const uint64_t code = codes.Of(f->m_ScriptName, f->m_Line);
        if (code == 0 || code != (static_cast<uint64_t>(f->m_CodeCRC32) << 32 | f->m_CodeSize)) return f;
    }
    return nullptr;
}

// Compares only names and lines, pairwise in order; code identities are not looked at.
bool GxMoaFramesMatchStack(const std::vector<GxMoaFrameIdentity>& recorded, const GxMoaExecStack& stack)
{
    if (recorded.size() != stack.size()) return false;
    for (size_t i = 0; i < stack.size(); ++i)
        if (recorded[i].m_ScriptName != stack[i].m_Pos.m_ScriptName || recorded[i].m_Line != stack[i].m_Pos.m_Line)
            return false;
    return true;
}

// The normal block is searched first. When an entity is given, its answer is final, and the worker
// is searched only when there is no entity.
GxMoaVariableSet* GxMoaLookupVariable(std::u16string_view name, GxMoaExecStackElement* normalBlock,
                                      GxMoaScriptEntity* entity, GxMoaWorker* worker)
{
    if (normalBlock) {
        if (GxMoaVariableSet* v = normalBlock->m_Variables.FindVariable(name)) return v;
    }
    if (entity) return entity->FindVariable(name);
    if (worker) return worker->FindVariable(name);
    return nullptr;
}

// ---------------------------------------------------------------- the executor

namespace {

// Gives out-of-range operands and missing elements a lasting reference to return. Callers copy it
// before pushing it.
const GxMoaVariable& SharedNull()
{
    static const GxMoaVariable null;
    return null;
}

// One run of an opcode list. Blocks are held by index and re-fetched: a builtin may push or
// pop blocks, which moves the stack's storage.
class Execution
{
public:
    Execution(GxMoa& moa, GxMoaBuiltin* builtin, GxMoaScriptEntity* entity, GxMoaWorker& worker, bool report)
        : m_Moa(moa),
          m_Builtin(builtin),
          m_Entity(entity),
          m_Worker(worker),
          m_Stack(worker.GetExecStack()),
          m_Values(worker.GetValueStack()),
          m_Report(report)
    {
    }

    bool Run();

private:
    enum class Step { Next, Stop, Fail };

    // Re-indexes on every call, because a builtin's push or pop can move the stack's storage and
    // would leave a held reference dangling.
    GxMoaExecStackElement& E() { return m_Stack[m_Index]; }
    GxMoaOpcodeList& List() { return E().m_OpcodeList; }
    int32_t Size() { return static_cast<int32_t>(List().size()); }

    // The name used in messages, with "*" when there is no entity or script.
    std::u16string_view ScriptName() const
    {
        if (m_Entity && m_Entity->GetScript()) return m_Entity->GetScript()->m_ScriptName;
        return u"*";
    }
    // Uses the stack's current top, which after a builtin moved the stack is not the block in
    // m_Index.
    int32_t ElementLine() const { return m_Stack.empty() ? 0 : m_Stack.back().m_Pos.m_Line; }

    void Error(std::u16string_view message, int32_t pc, bool withLine = true)
    {
        m_Moa.OutputError(ScriptName(), withLine ? ElementLine() : 0, u"%s[pc=%d]", message, pc);
    }
    // Reports a value that a bound refused since the last look (the operators do not fail, they
    // record it); true when there was one.
    bool Refused(int32_t pc)
    {
        // The usual case costs one comparison; the reporting code is kept out of line.
        if (GxMoaGetValueRefusalCount() == m_Refusals) [[likely]]
            return false;
        ReportRefusal(pc);
        return true;
    }
    [[gnu::noinline]] void ReportRefusal(int32_t pc)
    {
        // The counter is updated first, so each refusal is reported once, even when the report is
        // skipped for a quit.
        m_Refusals = GxMoaGetValueRefusalCount();
        // A quit abandoned the statement: it stops, and nothing went wrong with it.
        if (GxMoaGetLastValueRefusal().bound == GxMoaValueBound::Abandoned) return;
        Error(GxMoaDescribeValueRefusal(GxMoaGetLastValueRefusal()), pc);
    }
    void Warning(std::u16string_view message, int32_t pc)
    {
        m_Moa.OutputWarning(ScriptName(), ElementLine(), u"%s[pc=%d]", message, pc);
    }
    void Underflow(bool two, int32_t pc)
    {
        // Both underflow messages are reported without a line.
        Error(two ? u"Exec_IsValueLastTwo 計算スタックに必要なパラメータが積まれていません"
                  : u"Exec_IsValueLastOne 計算スタックに必要なパラメータが積まれていません",
              pc, false);
    }
    bool Need(size_t n, int32_t pc)
    {
        // Callers check with Need before Pop, which assumes a value is there.
        if (m_Values.size() >= n) return true;
        Underflow(n >= 2, pc);
        return false;
    }
    GxMoaVariable Pop()
    {
        GxMoaVariable v = std::move(m_Values.back());
        m_Values.pop_back();
        return v;
    }
    bool Push(const GxMoaVariable& v, int32_t pc)
    {
        // A list entry of opcode type taken as an operand is refused with an error, so opcode
        // values never reach the value stack.
        if (v.GetValueType() == GxMoaValueType::Opcode) {
            Error(u"Exec_PushStack 計算スタックに積むパラメータが不足しています", pc, false);
            return false;
        }
        m_Values.push_back(v);
        return true;
    }
    // Used for values the executor made itself rather than read from the list.
    void PushUnchecked(GxMoaVariable&& v) { m_Values.push_back(std::move(v)); }

    // The list entry at pc + offset; the shared Null past the end (a truncated list).
    const GxMoaVariable& Operand(int32_t pc, int32_t offset)
    {
        // Computed in 64 bits so that pc plus offset cannot overflow before the range check.
        const int64_t i = static_cast<int64_t>(pc) + offset;
        if (i < 0 || i >= Size()) return SharedNull();
        return List()[static_cast<size_t>(i)];
    }

    // The normal block for variables; reports and gives null when there is none (a damaged
    // saved state), so no statement touches variables without one.
    GxMoaExecStackElement* Normal(int32_t pc)
    {
        // m_Normal is checked against the size because it is -1 when there is no normal block.
        if (m_Normal >= 0 && static_cast<size_t>(m_Normal) < m_Stack.size()) return &m_Stack[static_cast<size_t>(m_Normal)];
        Error(u"Exec_Opcode 変数を置く通常ブロックがありません", pc);
        return nullptr;
    }
    GxMoaVariableSet* Lookup(std::u16string_view name, GxMoaExecStackElement* normal)
    {
        return GxMoaLookupVariable(name, normal, m_Entity, &m_Worker);
    }
    void WarnCreated(std::u16string_view name, int32_t pc)
    {
        // Only when the caller asked for creation to be reported.
        if (m_Report) Warning(GxFormatString(u"ローカル変数 $%s を作成しました", name), pc);
    }

    Step PushVar(int32_t pc);
    Step PushVarAry(int32_t pc);
    Step Assign(int32_t pc);
    Step PostIncrement(int32_t pc, int32_t opcode);
    Step CompoundAssign(int32_t pc, int32_t opcode);
    Step CallBuiltin(int32_t pc);
    Step ArrayInit(int32_t pc);
    // Reads the target's current value for ++/-- and compound assignment. For an element
    // target it pops the index first. Fail after a reported error.
    struct Target
    {
        int32_t kind = 0;        // MOAOPC_ALTER_VAR, MOAOPC_ALTER_VARARY, or 0 (broken)
        std::u16string name;
        // -1 for a whole variable; an element target has a non-negative index once ReadTarget
        // succeeds.
        int32_t index = -1;
        // Null when the target is broken, and WriteBack then does nothing.
        GxMoaVariableSet* set = nullptr;
        // Set only when the variable had to be declared in the normal block.
        GxMoaExecStackElement* normal = nullptr;
    };
    bool ReadTarget(int32_t pc, std::u16string_view what, Target& t, GxMoaVariable& current);
    void WriteBack(Target& t, const GxMoaVariable& value);

    GxMoa& m_Moa;
    GxMoaBuiltin* m_Builtin;
    GxMoaScriptEntity* m_Entity;
    GxMoaWorker& m_Worker;
    GxMoaExecStack& m_Stack;
    GxMoaValueStack& m_Values;
    bool m_Report;
    size_t m_Index = 0;          // the block the statement runs in
    uint64_t m_Serial = 0;       // its identity
    int32_t m_Normal = -1;       // the normal block's index
    // The baseline is taken at construction, so only refusals made during this run are reported.
    uint32_t m_Refusals = GxMoaGetValueRefusalCount();
};

bool Execution::Run()
{
    const GxMoaRunningStatement running;
    // An empty stack or an empty list is a finished statement, not an error.
    if (m_Stack.empty()) return true;
    m_Index = m_Stack.size() - 1;
    m_Serial = E().GetSerial();
    // Found once for the run; after a builtin changes the top block the run ends, so the index is
    // not used again after such a change.
    m_Normal = GxMoaFindNormalBlockIndex(m_Stack);
    if (List().empty()) return true;
    // This check covers the first step, and the check after each step covers the rest, so
    // List()[pc] below is always in range.
    if (E().m_OpcodePos < 0 || E().m_OpcodePos >= Size()) {
        Error(u"Exec_Opcode 実行位置が演算コードの範囲外です", E().m_OpcodePos);
        return false;
    }
    for (;;) {
        const int32_t pc = E().m_OpcodePos;
        // Each term is charged as it runs, so that a statement of many cheap terms costs what it
        // does and one that passes its bound stops at the term that passes it.
        if (!GxMoaChargeWork(kGxWorkPerScriptToken)) [[unlikely]] {
            // Reports what made the charge fail, which stays silent for a quit, and stops the
            // statement.
            Refused(pc);
            return false;
        }
        const GxMoaVariable& entry = List()[static_cast<size_t>(pc)];
        // At pc there must be an opcode; operands are skipped over by step.
        if (entry.GetValueType() != GxMoaValueType::Opcode) {
            Error(u"Exec_Opcode Opcodeではないパラメータを演算しようとしました", pc);
            return false;
        }
        const int32_t op = entry.GetOpcode();
        // The number of list entries the opcode takes: 1 alone, 2 with one operand, 3 with two. A
        // PUSH_INT at 4 has its value at 5, and the next pc is 6.
        int32_t step = 1;
        Step result = Step::Next;
        switch (op) {
        case MOAOPC_NONE:
        case MOAOPC_SEPARATOR:
        case MOAOPC_ELEMENT:
        case MOAOPC_ARRAYINDEX:
        case MOAOPC_PREINC:
        case MOAOPC_PREDEC:
            // These markers do nothing at run time and take one entry.
            break;
        case MOAOPC_PUSH_INT:
        case MOAOPC_PUSH_FLT:
        case MOAOPC_PUSH_STR:
        case MOAOPC_ELEMENTNUM:
            // The operand at pc + 1 is pushed as it stands.
            if (!Push(Operand(pc, 1), pc)) return false;
            step = 2;
            break;
        case MOAOPC_PUSH_NULL:
            PushUnchecked(GxMoaVariable());
            break;
        case MOAOPC_PUSH_VAR:
            result = PushVar(pc);
            // The operand is the variable's name.
            step = 2;
            break;
        case MOAOPC_PUSH_VARARY:
            result = PushVarAry(pc);
            step = 2;
            break;
        case MOAOPC_ALTER_VAR:
            // These only appear as the first operand of the assignment opcodes, which step over
            // them; reached as opcodes, they fail the statement.
            Error(u"OPC_ALTER_VAR 単体でこのコードは実行できません", pc);
            return false;
        case MOAOPC_ALTER_VARARY:
            Error(u"OPC_ALTER_VARARY 単体でこのコードは実行できません", pc);
            return false;
        case MOAOPC_CALL_BUILTIN:
            result = CallBuiltin(pc);
            // Two operands: the builtin's index and its name.
            step = 3;
            break;
        case MOAOPC_ARRAYINIT:
            result = ArrayInit(pc);
            // Takes one entry; the element count comes from the value stack.
            break;
        case MOAOPC_PLUS:
        case MOAOPC_MINUS:
        case MOAOPC_BITNOT:
        case MOAOPC_NOT: {
            if (!Need(1, pc)) return false;
            GxMoaVariable& v = m_Values.back();  // changed in place: pop and push of the same value
            // PLUS leaves the value as it is.
            if (op == MOAOPC_MINUS) v.Negate();
            else if (op == MOAOPC_BITNOT) v.BitNot();
            else if (op == MOAOPC_NOT) v.LogicalNot();
            break;
        }
        case MOAOPC_POSTINC:
        case MOAOPC_POSTDEC:
            result = PostIncrement(pc, op);
            step = 3;
            break;
        case MOAOPC_ASSIGN:
            result = Assign(pc);
            step = 3;
            break;
        default:
            // Assumes the opcodes from EQ to LOGOR form one unbroken range. The right operand is
            // popped first: for 7 - 2 the stack holds 7, 2, so b = 2, a = 7 and 5 is pushed.
            if (op >= MOAOPC_EQ && op <= MOAOPC_LOGOR) {
                if (!Need(2, pc)) return false;
                GxMoaVariable b = Pop();
                GxMoaVariable a = Pop();
                GxMoaVariable r;
                switch (op) {
                case MOAOPC_EQ: r.SetInt64(a == b ? 1 : 0); break;
                case MOAOPC_NE: r.SetInt64(a != b ? 1 : 0); break;
                case MOAOPC_GT: r.SetInt64(a > b ? 1 : 0); break;
                case MOAOPC_GE: r.SetInt64(a >= b ? 1 : 0); break;
                case MOAOPC_LT: r.SetInt64(a < b ? 1 : 0); break;
                case MOAOPC_LE: r.SetInt64(a <= b ? 1 : 0); break;
                case MOAOPC_ADD: r = a + b; break;
                case MOAOPC_CONCAT: r = GxMoaConcat(a, b); break;
                case MOAOPC_SUB: r = a - b; break;
                case MOAOPC_MUL: r = a * b; break;
                case MOAOPC_DIV: r = a / b; break;
                case MOAOPC_MOD: r = a % b; break;
                case MOAOPC_BITAND: r = a & b; break;
                case MOAOPC_BITOR: r = a | b; break;
                case MOAOPC_BITXOR: r = a ^ b; break;
                case MOAOPC_SHL: r = a << b; break;
                case MOAOPC_SHR: r = a >> b; break;
                // Both operands were already evaluated by the time they are popped, so there is no
                // short-circuit here.
                case MOAOPC_LOGAND: r.SetInt64(a.IsTrue() && b.IsTrue() ? 1 : 0); break;
                case MOAOPC_LOGOR: r.SetInt64(a.IsTrue() || b.IsTrue() ? 1 : 0); break;
                // A value inside the range but not listed pushes Null.
                default: break;
                }
                PushUnchecked(std::move(r));
            } else if (op >= MOAOPC_ADDASSIGN && op <= MOAOPC_XORASSIGN) {
                result = CompoundAssign(pc, op);
                step = 3;
            } else {
                Error(u"Exec_Opcode 不正な演算コードです", pc);
                return false;
            }
            break;
        }
        // A bound refused a value: the statement stops before the refused value is used.
        if (Refused(pc)) return false;
        // A Fail was already reported by the step that returned it.
        if (result == Step::Fail) return false;
        // Ends the statement without touching the block's position, because the block it ran in
        // may be gone.
        if (result == Step::Stop) return true;
        // Stored in the block, not kept locally, so the position survives when the statement ends
        // here.
        E().m_OpcodePos = pc + step;
        // Running past the last entry is the statement's normal end.
        if (E().m_OpcodePos >= Size()) return true;
    }
}

Execution::Step Execution::PushVar(int32_t pc)
{
    const std::u16string name = Operand(pc, 1).GetString();
    GxMoaExecStackElement* normal = nullptr;
    // A variable not found anywhere is declared in the normal block, or the statement fails when
    // there is none. Either way the pushed value is a copy.
    GxMoaVariableSet* v = Lookup(name, m_Normal >= 0 ? &m_Stack[static_cast<size_t>(m_Normal)] : nullptr);
    if (!v) {
        if (!(normal = Normal(pc))) return Step::Fail;
        v = normal->m_Variables.DeclareVariable(name);
        WarnCreated(name, pc);
    }
    return Push(v->m_Value, pc) ? Step::Next : Step::Fail;
}

Execution::Step Execution::PushVarAry(int32_t pc)
{
    if (!Need(1, pc)) return Step::Fail;
    // The index was pushed before the name was reached, so it is popped first.
    const int32_t index = Pop().GetInt();
    const std::u16string name = Operand(pc, 1).GetString();
    GxMoaVariableSet* v = Lookup(name, m_Normal >= 0 ? &m_Stack[static_cast<size_t>(m_Normal)] : nullptr);
    if (!v) {
        GxMoaExecStackElement* normal = Normal(pc);
        if (!normal) return Step::Fail;
        // A new array variable is declared with indexes below -1 clamped to -1.
        v = normal->m_Variables.DeclareVariable(name, index < -1 ? -1 : index);
        WarnCreated(name, pc);
    }
    // An element that does not exist reads as Null. For example $a[5] on a three-element array
    // pushes Null.
    const GxMoaVariable* element = v->m_Value.GetElement(index);
    return Push(element ? *element : SharedNull(), pc) ? Step::Next : Step::Fail;
}

// For a broken target it reports and still returns true with kind 0 and Null in current. The
// caller then computes from Null and pushes the result without writing anything.
bool Execution::ReadTarget(int32_t pc, std::u16string_view what, Target& t, GxMoaVariable& current)
{
    const GxMoaVariable& target = Operand(pc, 1);
    t.name = Operand(pc, 2).GetString();
    t.kind = target.GetValueType() == GxMoaValueType::Opcode ? target.GetOpcode() : -1;
    current.SetNull();
    if (t.kind != MOAOPC_ALTER_VAR && t.kind != MOAOPC_ALTER_VARARY) {
        t.kind = 0;
        Error(GxFormatString(u"%s Opecodeが壊れています", what), pc);
        return true;
    }
    if (t.kind == MOAOPC_ALTER_VARARY) {
        // The index is popped after any right-hand value the caller already took, so an index sits
        // below its value on the stack.
        if (!Need(1, pc)) return false;
        t.index = Pop().GetInt();
        if (t.index < 0) {
            Error(GxFormatString(u"%s 変数の要素 $%s[%d] に代入できません", what, t.name, t.index), pc);
            return false;
        }
    }
    t.set = Lookup(t.name, m_Normal >= 0 ? &m_Stack[static_cast<size_t>(m_Normal)] : nullptr);
    if (!t.set) {
        if (!(t.normal = Normal(pc))) return false;
        // A declared variable leaves current as Null, so ++ or += starts from Null.
        t.set = t.normal->m_Variables.DeclareVariable(t.name, t.index);
        WarnCreated(t.name, pc);
        return true;
    }
    if (t.kind == MOAOPC_ALTER_VAR) {
        current = t.set->m_Value;
    } else if (const GxMoaVariable* element = t.set->m_Value.GetElement(t.index)) {
        current = *element;
    }
    return true;
}

void Execution::WriteBack(Target& t, const GxMoaVariable& value)
{
    if (!t.set) return;
    // Index -1 writes the whole variable.
    t.set->m_Value.SetElement(t.kind == MOAOPC_ALTER_VAR ? -1 : t.index, value);
}

Execution::Step Execution::Assign(int32_t pc)
{
    if (!Need(1, pc)) return Step::Fail;
    // The value is popped before the index, because the index expression was pushed first.
    GxMoaVariable x = Pop();
    const GxMoaVariable& target = Operand(pc, 1);
    const int32_t kind = target.GetValueType() == GxMoaValueType::Opcode ? target.GetOpcode() : -1;
    const std::u16string name = Operand(pc, 2).GetString();
    if (kind == MOAOPC_ALTER_VAR || kind == MOAOPC_ALTER_VARARY) {
        int32_t index = -1;
        if (kind == MOAOPC_ALTER_VARARY) {
            if (!Need(1, pc)) return Step::Fail;
            index = Pop().GetInt();
            if (index < 0) {
                Error(GxFormatString(u"OPC_ASSIGN 変数の要素 $%s[%d] に代入できません", name, index), pc);
                return Step::Fail;
            }
        }
        // A found variable is changed where it lives, in a block, the entity or the worker.
        // Otherwise the variable is created in the normal block.
        GxMoaVariableSet* v = Lookup(name, m_Normal >= 0 ? &m_Stack[static_cast<size_t>(m_Normal)] : nullptr);
        if (v) {
            v->m_Value.SetElement(index, x);
        } else {
            GxMoaExecStackElement* normal = Normal(pc);
            if (!normal) return Step::Fail;
            normal->m_Variables.SetVariable(name, &x, index);
            WarnCreated(name, pc);
        }
    } else {
        // A broken target is reported, but the statement goes on and the value is still pushed.
        Error(u"OPC_ASSIGN Opecodeが壊れています", pc);
    }
    // The assigned value is the expression's result, so $a = $b = 3 gives both variables 3.
    PushUnchecked(std::move(x));
    return Step::Next;
}

Execution::Step Execution::PostIncrement(int32_t pc, int32_t opcode)
{
    Target t;
    GxMoaVariable old;
    if (!ReadTarget(pc, u"OPC_AFTER_*", t, old)) return Step::Fail;
    if (t.kind != 0) {
        GxMoaVariable next;
        // Counting in unsigned 64 bits makes the wrap defined: the largest int64 plus 1 becomes
        // the smallest. The new value is always an int64, whatever type the old one had.
        const uint64_t o = static_cast<uint64_t>(old.GetInt64());
        next.SetInt64(static_cast<int64_t>(opcode == MOAOPC_POSTINC ? o + 1 : o - 1));
        WriteBack(t, next);
    }
    // The old value is pushed: for $i = 5 the expression gives 5 and $i becomes 6.
    PushUnchecked(std::move(old));
    return Step::Next;
}

Execution::Step Execution::CompoundAssign(int32_t pc, int32_t opcode)
{
    if (!Need(1, pc)) return Step::Fail;
    // The right-hand value sits above the target's index, so it is popped before ReadTarget pops
    // the index.
    GxMoaVariable r = Pop();
    Target t;
    GxMoaVariable u;
    if (!ReadTarget(pc, u"OPC_ASSIGN_*", t, u)) return Step::Fail;
    switch (opcode) {
    case MOAOPC_ADDASSIGN: u += r; break;
    case MOAOPC_CONCATASSIGN: u.ConcatAssign(r); break;
    case MOAOPC_SUBASSIGN: u -= r; break;
    case MOAOPC_MULASSIGN: u *= r; break;
    case MOAOPC_DIVASSIGN: u /= r; break;
    case MOAOPC_MODASSIGN: u %= r; break;
    case MOAOPC_ANDASSIGN: u = u & r; break;
    case MOAOPC_ORASSIGN: u = u | r; break;
    case MOAOPC_XORASSIGN: u = u ^ r; break;
    default: break;
    }
    // With a broken target the result is pushed but nowhere stored.
    if (t.kind != 0) WriteBack(t, u);
    PushUnchecked(std::move(u));
    return Step::Next;
}

Execution::Step Execution::ArrayInit(int32_t pc)
{
    if (!Need(1, pc)) return Step::Fail;
    // The count sits on top of the n values it counts.
    const int32_t n = Pop().GetInt();
    // A negative count or one beyond the stack only comes from a damaged list.
    if (n < 0 || static_cast<size_t>(n) > m_Values.size()) {
        Underflow(false, pc);
        return Step::Fail;
    }
    GxMoaVariable array;
    if (!array.MakeArray(n)) {
        if (!Refused(pc)) Underflow(false, pc);
        return Step::Fail;
    }
    // Filled from the end, so the value pushed first becomes element 0. Pushing 1, 2, 3 with a
    // count of 3 gives [1, 2, 3].
    for (int32_t i = n - 1; i >= 0; --i) *array.GetElement(i) = Pop();
    if (!array.FitsArrayDepth(0)) return Step::Fail;  // reported with the refusal
    PushUnchecked(std::move(array));
    return Step::Next;
}

Execution::Step Execution::CallBuiltin(int32_t pc)
{
    if (!m_Builtin) {
        Error(u"OPC_CALL_BUILTIN 組み込み関数ポインタが設定されていません", pc);
        return Step::Fail;
    }
    if (!Need(1, pc)) return Step::Fail;
    // Operand 1 is the builtin's index and operand 2 its name. Arguments are gathered like
    // ArrayInit's elements, first pushed first.
    const int32_t index = static_cast<int32_t>(Operand(pc, 1).GetInt64());
    const std::u16string name = Operand(pc, 2).GetString();
    const int32_t n = Pop().GetInt();
    if (n < 0 || static_cast<size_t>(n) > m_Values.size()) {
        Underflow(false, pc);
        return Step::Fail;
    }
    GxMoaVariable args;
    if (!args.MakeArray(n)) {
        if (!Refused(pc)) Underflow(false, pc);
        return Step::Fail;
    }
    for (int32_t i = n - 1; i >= 0; --i) *args.GetElement(i) = Pop();

    GxMoaVariable result;
    // The builtin is given the exec stack itself and may push or pop blocks.
    const bool called = m_Builtin->CallBuiltin(name, index, args, m_Worker, m_Entity, m_Stack, result);
    // Work a builtin charged below the values (a file look-up, a table) may have met a quit.
    GxMoaTakeAbandonment();
    // A refusal inside the builtin is the error to tell, whether or not the builtin failed.
    if (Refused(pc)) return Step::Fail;
    if (!called) {
        // The message names the builtin.
        m_Moa.OutputError(ScriptName(), ElementLine(), u"%s[builtin:%s]", u"関数実行時にエラーが発生したので停止します",
                          name);
        return Step::Fail;
    }
    // A result of opcode type fails the statement, as Push refuses it.
    if (!Push(result, pc)) return Step::Fail;
    // A jump, call or return inside the builtin: the block this statement ran in is gone or no
    // longer on top, so the rest of the statement belongs to nobody. End it untouched.
    if (m_Stack.size() != m_Index + 1 || m_Stack[m_Index].GetSerial() != m_Serial) return Step::Stop;
    return Step::Next;
}

}  // namespace

// Without a worker there are no stacks to run on, and the error is reported with pc -1.
bool GxMoaExec::Exec_Opcode(GxMoa& moa, GxMoaBuiltin* builtin, GxMoaScriptEntity* entity, GxMoaWorker* worker,
                            bool reportLocalCreation)
{
    if (!worker) {
        moa.OutputError(entity && entity->GetScript() ? std::u16string_view(entity->GetScript()->m_ScriptName) : u"*", 0,
                        u"%s[pc=%d]", u"Exec_Opcode ExecStackとValueStackが指定されていません", -1);
        return false;
    }
    Execution run(moa, builtin, entity, *worker, reportLocalCreation);
    return run.Run();
}

bool GxMoaExec::Eval_Token(GxMoa& moa, GxMoaVariable* result, GxMoaBuiltin* builtin, GxMoaWorker* worker,
                           GxMoaRunPos start, GxMoaRunPos& position, bool reportLocalCreation)
{
    // A null worker or an empty exec stack means no statement is running; the error also stops the
    // program.
    GxMoaExecStackElement* e = worker ? GxMoaGetExecStackTop(worker->GetExecStack()) : nullptr;
    if (!e) {
        moa.OutputError(u"*", -1, u"GxMoa::Eval_Token 実行中ではないWorkerを計算しようとしました");
        moa.SetErrorStop();
        return false;
    }
    // Restores a pointer that Read could not resolve without a worker.
    if (!e->m_Pos.m_pScriptEntity && !e->m_Pos.m_ScriptName.empty()) {
        e->m_Pos.m_pScriptEntity = worker->FindScriptEntity(e->m_Pos.m_ScriptName);
    }
    GxMoaScriptEntity* entity = e->m_Pos.m_pScriptEntity;
    const GxMoaScript* script = entity ? entity->GetScript() : nullptr;
    if (!script) {
        // A block restored from a damaged save: nothing to compile from.
        moa.OutputError(e->m_Pos.m_ScriptName.empty() ? std::u16string_view(u"*") : std::u16string_view(e->m_Pos.m_ScriptName),
                        e->m_Pos.m_Line, u"GxMoa::Eval_Token スクリプトが見つからないので実行できません");
        moa.SetErrorStop();
        return false;
    }
    // The statement's compile and its run are one statement's work, under one bound.
    const GxMoaRunningStatement running;
    // Unless it asks to run again, the statement is done however it ends: what it kept across
    // its runs is let go.
    struct Done
    {
        GxMoaWorker* worker;
        bool repeats = false;
        // Runs on every return below, the early failures included.
        ~Done()
        {
            worker->SetCanRepeatStatement(false);
            if (!repeats) GxStatementDone(worker);
        }
    } done{worker};
    // Only a statement, asked for no result, may repeat; a condition cannot.
    worker->SetCanRepeatStatement(!result);
    // The new compile replaces the top block's list, and leftover values from earlier runs are
    // cleared so they cannot be counted as this statement's result.
    e->ResetOpcodeList();
    worker->GetValueStack().clear();
    const uint32_t refusals = GxMoaGetValueRefusalCount();
    const bool compiled = GxMoaCompiler::Phase_Expr(script, e->m_OpcodeList, start, position, 0);
    if (GxMoaGetValueRefusalCount() != refusals) {
        // The statement's own texts did not fit beside the values that exist, or its compile
        // passed the statement's bound; a quit is no fault of the script.
        if (GxMoaGetLastValueRefusal().bound != GxMoaValueBound::Abandoned)
            moa.OutputError(script->m_ScriptName, e->m_Pos.m_Line, u"%s",
                            GxMoaDescribeValueRefusal(GxMoaGetLastValueRefusal()));
        moa.SetErrorStop();
        return false;
    }
    if (!compiled) {
        moa.SetErrorStop();
        return false;
    }
    // From here on e may be stale: a builtin can move the stack.
    const uint64_t serial = e->GetSerial();
    // Taken before the run so that the request read after it comes from this run; after a failed
    // run it is taken again and dropped.
    worker->TakeRepeatStatement();
    if (!GxMoaExec::Exec_Opcode(moa, builtin, entity, worker, reportLocalCreation)) {
        worker->TakeRepeatStatement();
        moa.SetErrorStop();
        return false;
    }
    // A statement whose command goes on over frames stands at its start again, unless it moved
    // the stack; only a statement does (a condition's value is its IF's).
    if (worker->TakeRepeatStatement() && !result) {
        GxMoaExecStackElement* top = GxMoaGetExecStackTop(worker->GetExecStack());
        if (top && top->GetSerial() == serial) {
            done.repeats = true;
            top->m_Pos.m_Line = start.m_Line;
            top->m_Pos.m_Pos = start.m_Pos;
        }
    }
    if (result) {
        const GxMoaValueStack& values = worker->GetValueStack();
        // Exactly one value left is the result; none or several give Null.
        if (values.size() == 1) result->Assign(values.front());
        else result->SetNull();
    }
    return true;
}
