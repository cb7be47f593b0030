// The statement loop of a worker: one call runs at most one statement at the position of the
// worker's top block and tells whether the worker may be called again.
//
// Expression statements go to the executor, which compiles the line when it is reached and runs
// it. The loop itself moves the position through IF / ELSE / ELSE-with-condition chains by the
// branch positions the compiler stored, and over labels, text lines, declaration lines and
// breakpoints. Loops (WHILE, FOR, DO, CONTINUE, BREAK) are not part of the language as this
// runtime runs it: they are reported and stop the script.
//
// A worker of the game gives text lines and unknown words a meaning of its own: it passes a
// handler for them, and each such line then is one statement.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/GxBounds.h"
#include "moa/GxMoaVariable.h"

class GxMoaBuiltin;
class GxMoaToken;
class GxMoaWorker;

class GxMoaLineHandler
{
public:
    virtual ~GxMoaLineHandler() = default;
    // A text line (the token at the top block's position). The loop steps past it afterwards.
    virtual void TextLine(GxMoaWorker& worker, std::u16string_view text) = 0;
    // A word the compiler did not recognise, at the top block's position. The handler moves the
    // position past what it took; false after its own report (it sets the error stop).
    virtual bool UnknownWord(GxMoaWorker& worker, GxMoaBuiltin* builtins, const GxMoaToken& token) = 0;
};

// True: the worker still has an exec stack and may be called for the next statement. False: it
// stopped (empty stack, missing script, error stop, failed evaluation, end of the script).
// Without a line handler text lines go to the trace and unknown words are skipped with a
// warning, and neither counts as a statement.
bool GxMoaRunStatement(GxMoaWorker& worker, GxMoaBuiltin* builtins, GxMoaLineHandler* lines = nullptr);

// One frame's share of a script run. Each statement is charged the work its values touched
// (GxMoaGetWork), at least kGxBoundScriptWorkPerStatement, and the frame runs statements while
// the budget is open: a loop of cheap statements runs kGxBoundStatementsPerFrame of them, one of
// costly copies as many as fit in the same time, and at least one.
class GxMoaFrameBudget
{
public:
    bool Open() const { return m_Spent < kGxBoundScriptWorkPerFrame; }
    // Runs one statement (run() returns whether the script goes on) and charges it.
    template <typename RunOne>
    bool Step(RunOne&& run)
    {
        const uint64_t before = GxMoaGetWork();
        const bool going = run();
        const uint64_t used = GxMoaGetWork() - before;
        m_Spent += used > kGxBoundScriptWorkPerStatement ? used : kGxBoundScriptWorkPerStatement;
        ++m_Statements;
        return going;
    }
    int32_t Statements() const { return m_Statements; }
    uint64_t Spent() const { return m_Spent; }

private:
    uint64_t m_Spent = 0;
    int32_t m_Statements = 0;
};
