/*
 * Keeps one worker's variables, script entities and two stacks in step with the owning program,
 * and moves execution between labels by editing the exec stack. Variable tables are built from the
 * owner's definitions by CreateScriptEntities or CreateGlobalVariables. Label blocks bind to
 * entities by script name, so entities should exist before labels are entered; otherwise a block
 * gets a null entity. All jump, start and call forms end in PushLabelBlock: jumps first drop the
 * current block, and calls first check the depth. Saved state is split into the run state (stacks
 * and result) and the script variables of one save class, each written and read in one fixed
 * order.
 */
#include "moa/GxMoaWorker.h"

#include "moa/GxMoaRun.h"

#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "moa/GxMoaBuiltin.h"
#include "moa/GxMoaNames.h"

namespace {

// Capacity restored by every ClearExecStack and ReadRunState, so the first few pushes after a
// clear do not reallocate.
constexpr size_t kStackReserve = 8;

// Global-scope sets live in the worker's own table; CreateGlobalVariables and ResetVariablesExcept
// take only these from the owner's definitions.
bool IsGlobalScope(int32_t scope)
{
    return scope == MOASCOPE_GLOBAL_PERMAN || scope == MOASCOPE_GLOBAL_INGAME || scope == MOASCOPE_GLOBAL_NOSAVE;
}
// Static-scope sets belong to a script entity's table and are never created in the worker's own
// table.
bool IsStaticScope(int32_t scope)
{
    return scope == MOASCOPE_STATIC_PERMAN || scope == MOASCOPE_STATIC_INGAME || scope == MOASCOPE_STATIC_NOSAVE;
}

}  // namespace

GxMoaWorker::GxMoaWorker(GxMoa* owner) : m_Name(u"MAIN_WORKER"), m_pOwner(owner)
{
    // Only the stacks and the result are prepared here; the variable tables and the entity map
    // stay empty until CreateScriptEntities or CreateGlobalVariables runs.
    ClearExecStack();
}

GxMoaWorker::~GxMoaWorker()
{
    // Stack elements hold raw entity pointers, so the stack is emptied before the entities it may
    // point into are destroyed.
    ClearExecStack();
    m_ScriptEntities.clear();
}

void GxMoaWorker::ClearExecStack()
{
    m_ExecStack.clear();
    m_ValueStack.clear();
    // Clearing the result too means a stop or a new start never leaves an earlier return value
    // visible.
    m_Result.SetNull();
    m_ExecStack.reserve(kStackReserve);
    m_ValueStack.reserve(kStackReserve);
}

GxMoaScriptEntity* GxMoaWorker::FindScriptEntity(std::u16string_view scriptName) const
{
    // The map's std::less<> comparator lets a string_view be looked up without building a
    // u16string.
    auto it = m_ScriptEntities.find(scriptName);
    return it == m_ScriptEntities.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- variables

GxMoaVariableSet* GxMoaWorker::FindVariable(std::u16string_view name) const
{
    // Worker globals shadow the owner's table: a name defined in both resolves to the worker's
    // set. The result is null only when neither has the name, or there is no owner and the worker
    // lacks it.
    if (GxMoaVariableSet* v = m_Variables.FindVariable(name)) return v;
    return m_pOwner ? m_pOwner->GetVariableTable().FindVariable(name) : nullptr;
}

void GxMoaWorker::CreateScriptEntities()
{
    // Emptying first drops every global and static value; callers that must keep values use
    // CreateGlobalVariables alone.
    m_Variables.Clear();
    m_ScriptEntities.clear();
    CreateGlobalVariables();
    // Blocks that pointed at the old entities are bound to the new ones.
    for (GxMoaExecStackElement& e : m_ExecStack) {
        // The old entities were destroyed by the clear above, so each block is rebound by name. A
        // block whose script has no entity now gets null, and a block with an empty script name
        // stays unbound.
        e.m_Pos.m_pScriptEntity = e.m_Pos.m_ScriptName.empty() ? nullptr : FindScriptEntity(e.m_Pos.m_ScriptName);
    }
}

void GxMoaWorker::CreateGlobalVariables()
{
    // Without an owner there are no definitions, and both tables stay as they are.
    if (!m_pOwner) return;
    for (const GxMoaVariableDefinition& d : m_pOwner->m_VariableDefine) {
        // A refused definition is reported and skipped; the remaining definitions are still
        // created.
        if (IsGlobalScope(d.m_Scope) && !m_Variables.CreateVariableFromDefinition(d)) m_pOwner->ReportRefusedDefinition(d);
    }
    for (const auto& [name, script] : m_pOwner->m_pScriptDefine) {
        // An entity already in the map is reused rather than replaced, so its table keeps the
        // values it already holds.
        auto it = m_ScriptEntities.find(name);
        if (it == m_ScriptEntities.end()) {
            it = m_ScriptEntities
                     .emplace(name, std::make_unique<GxMoaScriptEntity>(m_pOwner, this, &m_Variables, script.get()))
                     .first;
        }
        // Only static-scope definitions go into the entity; other scopes in the script's list are
        // skipped here.
        for (const GxMoaVariableDefinition& d : script->m_VariableDefine) {
            if (IsStaticScope(d.m_Scope) && !it->second->GetVariableTable().CreateVariableFromDefinition(d))
                m_pOwner->ReportRefusedDefinition(d);
        }
    }
}

void GxMoaWorker::ResetVariables(int32_t saveClass) { ResetVariablesExcept(saveClass, nullptr); }

void GxMoaWorker::ResetVariablesExcept(int32_t saveClass, const GxMoaAssignedSets* keep)
{
    for (int32_t i = 0; i < m_Variables.GetCount(); ++i) {
        GxMoaVariableSet& set = *m_Variables.GetAt(i);
        // Only globals whose scope belongs to the given save class are reset. For example,
        // ResetVariables(MOASAVE_INGAME) leaves sets of every other class untouched.
        if (!IsGlobalScope(set.m_Scope) || !GxMoaScopeInSaveClass(set.m_Scope, saveClass)) continue;
        // Sets that a load has just assigned keep their loaded values.
        if (keep && keep->contains(&set)) continue;
        // Without an owner the definition is null, and the set takes the reset that a missing
        // definition gives.
        const GxMoaVariableDefinition* d = m_pOwner ? m_pOwner->FindVariableDefine(set.m_Name) : nullptr;
        if (!GxMoaVariableTable::ResetVariableFromDefinition(set, d)) m_pOwner->ReportRefusedDefinition(*d);
    }
    // Each entity applies the same class and keep set to its statics.
    for (auto& [name, entity] : m_ScriptEntities) entity->ResetVariables(saveClass, keep);
}

bool GxMoaWorker::Reset()
{
    ClearExecStack();
    // Only the in-game and no-save classes are reset; variables of any other save class keep their
    // values across a reset.
    ResetVariables(MOASAVE_INGAME);
    ResetVariables(MOASAVE_NOSAVE);
    return true;
}

// ---------------------------------------------------------------- saved state

bool GxMoaWorker::WriteRunState(GxContentWriterBase& writer) const
{
    // ReadRunState consumes these keys in this same order, so the two must change together.
    writer.WriteGxStringStdW("m_Name", m_Name);
    writer.WriteListBegin("m_ExecStack", "", static_cast<uint32_t>(m_ExecStack.size()));
    for (const GxMoaExecStackElement& e : m_ExecStack) e.Write(writer);
    writer.WriteListEnd();
    writer.WriteListBegin("m_ValueStack", "", static_cast<uint32_t>(m_ValueStack.size()));
    for (const GxMoaVariable& v : m_ValueStack) v.Write(writer);
    writer.WriteListEnd();
    // The result is written last and without a list, matching the final read in ReadRunState.
    m_Result.Write(writer);
    // The individual writes are not checked; success depends only on the writer's error count at
    // the end.
    return writer.GetErrorCount() == 0;
}

bool GxMoaWorker::ReadRunState(GxContentReaderBase& reader)
{
    const int errors = reader.GetErrorCount();
    // Errors are counted relative to the count on entry, so a reader that already carries errors
    // still reads. The final return checks for zero, however, so earlier errors still make the
    // result false.
    auto sound = [&] { return reader.GetErrorCount() == errors; };
    m_Name = reader.ReadGxStringWValue("m_Name");

    // The counts only bound the loops: every item is read before it is kept.
    uint32_t count = 0;
    // The old stack is discarded before reading, so a failed read leaves a partial stack rather
    // than the previous one.
    m_ExecStack.clear();
    m_ExecStack.reserve(kStackReserve);
    if (sound() && reader.ReadListBegin("m_ExecStack", count)) {
        for (uint32_t i = 0; i < count && sound(); ++i) {
            // Each element is read into a temporary and pushed only if no new error appeared. For
            // example, a count of 3 with a failure in the second element keeps only the first.
            GxMoaExecStackElement e;
            e.Read(reader, this);
            if (sound()) m_ExecStack.push_back(std::move(e));
        }
        // The list end is read only on a sound stream, so a failure mid-list consumes nothing
        // more.
        if (sound()) reader.ReadListEnd();
    }
    m_ValueStack.clear();
    m_ValueStack.reserve(kStackReserve);
    if (sound() && reader.ReadListBegin("m_ValueStack", count)) {
        for (uint32_t i = 0; i < count && sound(); ++i) {
            GxMoaVariable v;
            v.Read(reader);
            if (sound()) m_ValueStack.push_back(std::move(v));
        }
        if (sound()) reader.ReadListEnd();
    }
    // The result is read last, matching WriteRunState's order.
    if (sound()) m_Result.Read(reader);
    return reader.GetErrorCount() == 0;
}

bool GxMoaWorker::WriteScriptVariables(GxContentWriterBase& writer, int32_t saveClass) const
{
    // The globals of the class come first, then a count, then name and statics pairs in map order
    // (sorted by name). ReadEntityVariables consumes them in this order.
    m_Variables.Write(writer, saveClass);
    // The count covers every entity, whether or not it holds variables of this class.
    writer.WriteGxS32Alt("m_pScriptEntitySize", static_cast<int32_t>(m_ScriptEntities.size()));
    for (const auto& [name, entity] : m_ScriptEntities) {
        writer.WriteGxStringStdW("m_ScriptName", name);
        entity->WriteVariables(writer, saveClass);
    }
    return writer.GetErrorCount() == 0;
}

bool GxMoaWorker::ReadEntityVariables(GxContentReaderBase& reader, int32_t saveClass, GxMoaAssignedSets* assigned)
{
    const int errors = reader.GetErrorCount();
    // Reset per read, so GetDroppedReadBytes reports only this read.
    m_DroppedReadBytes = 0;
    if (assigned) m_Variables.ReadAssigning(reader, saveClass, *assigned);
    else m_Variables.Read(reader, saveClass);
    // The count is read only if the globals were read without a new error; otherwise zero skips
    // the entity loop.
    const int32_t n = reader.GetErrorCount() == errors ? reader.ReadGxS32AltValue("m_pScriptEntitySize") : 0;
    for (int32_t i = 0; i < n && reader.GetErrorCount() == errors; ++i) {
        const std::u16string name = reader.ReadGxStringWValue("m_ScriptName");
        // A failed name read stops the loop before any entity is touched.
        if (reader.GetErrorCount() != errors) break;
        // Entities are found by name, so the saved order need not match the current map. Entities
        // the stream does not name are left as they are.
        if (GxMoaScriptEntity* entity = FindScriptEntity(name)) {
            if (assigned) entity->GetVariableTable().ReadAssigning(reader, saveClass, *assigned);
            else entity->ReadVariables(reader, saveClass);
        } else {
            // A script the program no longer has: read its values to stay in step, then drop them.
            GxMoaScriptEntity scratch(m_pOwner, this, &m_Variables, nullptr);
            // The scratch entity has no script, so it accepts whatever the stream holds. Its bytes
            // add up across dropped scripts; two dropped scripts holding 40 and 24 bytes give 64.
            scratch.ReadVariables(reader, saveClass);
            m_DroppedReadBytes += scratch.GetVariableTable().GetHeldBytes(saveClass);
        }
    }
    return reader.GetErrorCount() == 0;
}

bool GxMoaWorker::ReadScriptVariables(GxContentReaderBase& reader, int32_t saveClass)
{
    // A plain read, with no record of which sets were assigned.
    return ReadEntityVariables(reader, saveClass, nullptr);
}

bool GxMoaWorker::ReloadScriptVariables(GxContentReaderBase& reader, int32_t saveClass)
{
    // Everything the read replaces is given back before it makes anything, as the check of a
    // load counts it.
    m_Variables.ReleaseValues(saveClass);
    // The statics of the class are released too, in every entity, before the read allocates
    // anything.
    for (auto& [name, entity] : m_ScriptEntities) entity->GetVariableTable().ReleaseValues(saveClass);
    // Collects every set the read replaces, for the reset that follows.
    GxMoaAssignedSets assigned;
    const bool ok = ReadEntityVariables(reader, saveClass, &assigned);
    // Sets the stream did not name take their initial values, so nothing from before the load
    // survives in this class.
    ResetVariablesExcept(saveClass, &assigned);
    // Without clearing, this adds only the globals and entities that the program defines but the
    // tables lack; loaded values stay.
    CreateGlobalVariables();
    return ok && reader.GetErrorCount() == 0;
}

// ---------------------------------------------------------------- labels

GxMoaScriptEntity* GxMoaWorker::CurrentEntity() const
{
    // The index is -1 when no normal block is open, which yields a null entity.
    const int32_t i = GxMoaFindNormalBlockIndex(m_ExecStack);
    return i < 0 ? nullptr : m_ExecStack[static_cast<size_t>(i)].m_Pos.m_pScriptEntity;
}

void GxMoaWorker::DropCurrentBlock()
{
    // After unwinding, the top element is the current normal block, so the pop removes it. On an
    // empty stack nothing is popped.
    GxMoaUnwindInnerBlocks(m_ExecStack);
    if (!m_ExecStack.empty()) m_ExecStack.pop_back();
}

void GxMoaWorker::PushLabelBlock(const GxMoaLabelDefinition& label, const GxMoaVariableSet* arg)
{
    GxMoaExecStackElement e;
    // The normal type is what GxMoaFindNormalBlockIndex and the unwinding look for.
    e.m_BlockType = MOABLOCK_NORMAL;
    e.m_Pos.m_Line = label.m_Pos.m_Line;
    e.m_Pos.m_Pos = label.m_Pos.m_Pos;
    e.m_Pos.m_ScriptName = label.m_Pos.m_ScriptName;
    // The entity is bound now, by name; a label whose script has no entity gets null.
    e.m_Pos.m_pScriptEntity = e.m_Pos.m_ScriptName.empty() ? nullptr : FindScriptEntity(e.m_Pos.m_ScriptName);
    // Only the argument's name and value are carried into the block's locals.
    if (arg) e.m_Variables.AddLocalVariable(arg->m_Name, arg->m_Value);
    m_ExecStack.push_back(std::move(e));
}

bool GxMoaWorker::JumpToLabel(std::u16string_view label, const GxMoaVariableSet* arg)
{
    const GxMoaLabelDefinition* def = m_pOwner ? m_pOwner->FindLabelInEntity(label, CurrentEntity()) : nullptr;
    if (!def) return false;
    const GxMoaLabelDefinition copy = *def;  // the argument or label may live in a block we drop
    // Copied before the drop for the same reason as the label.
    const GxMoaVariableSet argCopy = arg ? *arg : GxMoaVariableSet();
    DropCurrentBlock();
    // Dropping and then pushing replaces the block in place; for example, [normal, IF] becomes
    // [label block].
    PushLabelBlock(copy, arg ? &argCopy : nullptr);
    return true;
}

bool GxMoaWorker::StartAtLabel(std::u16string_view label, const GxMoaVariableSet* arg)
{
    // The argument may live in a block's locals, so it is copied before the stack is cleared.
    const GxMoaVariableSet argCopy = arg ? *arg : GxMoaVariableSet();
    ClearExecStack();
    // With the stack empty, JumpToLabel searches with a null current entity and DropCurrentBlock
    // has nothing to remove.
    return JumpToLabel(label, arg ? &argCopy : nullptr);
}

bool GxMoaWorker::RefuseDeepCall(std::u16string_view label)
{
    if (!IsCallDepthReached()) return false;
    // The caller's top element supplies the entity and line, so the report points at the calling
    // statement.
    const GxMoaExecStackElement* top = m_ExecStack.empty() ? nullptr : &m_ExecStack.back();
    ReportError(u"call", top ? top->m_Pos.m_pScriptEntity : nullptr, &m_ExecStack,
                u"呼び出しの入れ子が深すぎます(上限%d)[%s]", static_cast<int32_t>(kGxBoundScriptCallDepth),
                label);
    if (m_pOwner) m_pOwner->SetErrorStop();
    return true;
}

bool GxMoaWorker::CallLabel(std::u16string_view label, const GxMoaVariableSet* arg)
{
    // The depth check comes before the label lookup, so at the limit even an unknown label reports
    // the depth error.
    if (RefuseDeepCall(label)) return false;
    const GxMoaLabelDefinition* def = m_pOwner ? m_pOwner->FindLabelInEntity(label, CurrentEntity()) : nullptr;
    if (!def) return false;
    // The push can reallocate the exec stack, which may hold the argument, so only the argument is
    // copied; nothing is dropped first.
    const GxMoaVariableSet argCopy = arg ? *arg : GxMoaVariableSet();
    PushLabelBlock(*def, arg ? &argCopy : nullptr);
    return true;
}

bool GxMoaWorker::JumpToScriptLabel(std::u16string_view label, std::u16string_view script, const GxMoaVariableSet* arg)
{
    // The named script's entity is searched; an unknown script name passes a null entity.
    const GxMoaLabelDefinition* def = m_pOwner ? m_pOwner->FindLabelInEntity(label, FindScriptEntity(script)) : nullptr;
    if (!def) return false;
    const GxMoaLabelDefinition copy = *def;
    const GxMoaVariableSet argCopy = arg ? *arg : GxMoaVariableSet();
    DropCurrentBlock();
    PushLabelBlock(copy, arg ? &argCopy : nullptr);
    return true;
}

bool GxMoaWorker::StartAtScriptLabel(std::u16string_view label, std::u16string_view script,
                                     const GxMoaVariableSet* arg)
{
    const GxMoaVariableSet argCopy = arg ? *arg : GxMoaVariableSet();
    ClearExecStack();
    return JumpToScriptLabel(label, script, arg ? &argCopy : nullptr);
}

bool GxMoaWorker::RestartAtScriptLabel(std::u16string_view label, std::u16string_view script,
                                       const GxMoaVariableSet* arg)
{
    const GxMoaVariableSet argCopy = arg ? *arg : GxMoaVariableSet();
    ClearExecStack();
    // As in Reset, only the in-game and no-save classes return to their initial values before the
    // jump.
    ResetVariables(MOASAVE_INGAME);
    ResetVariables(MOASAVE_NOSAVE);
    return JumpToScriptLabel(label, script, arg ? &argCopy : nullptr);
}

bool GxMoaWorker::CallScriptLabel(std::u16string_view label, std::u16string_view script, const GxMoaVariableSet* arg)
{
    if (RefuseDeepCall(label)) return false;
    const GxMoaLabelDefinition* def = m_pOwner ? m_pOwner->FindLabelInEntity(label, FindScriptEntity(script)) : nullptr;
    if (!def) return false;
    const GxMoaVariableSet argCopy = arg ? *arg : GxMoaVariableSet();
    PushLabelBlock(*def, arg ? &argCopy : nullptr);
    return true;
}

bool GxMoaWorker::ReturnFromCall(const GxMoaVariable* value)
{
    // The result is set before the empty check, so it is set even when the return reports false.
    if (value) m_Result.Assign(*value);
    else m_Result.SetNull();
    if (m_ExecStack.empty()) return false;
    // For example, [caller, callee, WHILE] unwinds the WHILE, pops the callee and leaves [caller],
    // which returns true.
    DropCurrentBlock();
    return !m_ExecStack.empty();
}

void GxMoaWorker::Exit(const GxMoaVariable* value)
{
    GxMoaVariable result;
    if (value) result = *value;  // the value may live on a stack that is about to be emptied
    ClearExecStack();
    // Assigned after the clear, because ClearExecStack sets the result to Null.
    m_Result = std::move(result);
}

void GxMoaWorker::Stop()
{
    ClearExecStack();
}

// ---------------------------------------------------------------- queries and reports

bool GxMoaWorker::IsRunning() const
{
    // The worker counts as running while any block is open.
    return !m_ExecStack.empty();
}

std::u16string GxMoaWorker::GetScriptName(const GxMoaExecStackElement* element) const
{
    // A null element means the top of the stack; with an empty stack the name is empty.
    if (!element) element = m_ExecStack.empty() ? nullptr : &m_ExecStack.back();
    return element ? element->m_Pos.m_ScriptName : std::u16string();
}

int32_t GxMoaWorker::GetLine(const GxMoaExecStackElement* element) const
{
    if (!element) element = m_ExecStack.empty() ? nullptr : &m_ExecStack.back();
    return element ? element->m_Pos.m_Line : -1;
}

int32_t GxMoaWorker::GetSourceLine(const GxMoaExecStackElement* element) const
{
    if (!element) element = m_ExecStack.empty() ? nullptr : &m_ExecStack.back();
    if (!element) return -1;
    const GxMoaScriptEntity* entity = element->m_Pos.m_pScriptEntity;
    const GxMoaScript* script = entity ? entity->GetScript() : nullptr;
    // Without an entity, the raw line is returned.
    if (!entity) return element->m_Pos.m_Line;
    if (!script) return 0;
    for (int32_t line = element->m_Pos.m_Line; line >= 1; --line) {
        if (script->GetTokenCount(line) > 0) return line + 1;
    }
    return 0;
}

void GxMoaWorker::ReportErrorArgs(std::u16string_view subject, const GxMoaScriptEntity* entity,
                                  const GxMoaExecStack* stack, std::u16string_view format, const GxFmtArg* args,
                                  size_t count)
{
    // Without an owner there is nowhere to report, and nothing is formatted.
    if (!m_pOwner) return;
    std::u16string message;
    GxFormatArgs(message, format, args, count);
    // Cut to 1023 code units; a 1500-unit message keeps its first 1023.
    if (message.size() > 1023) message.resize(1023);
    // The script name falls back to "*" when either the entity or its script is missing.
    const std::u16string_view scriptName =
        (entity && entity->GetScript()) ? std::u16string_view(entity->GetScript()->m_ScriptName) : u"*";
    // The line comes from the stack's top element, not from the entity.
    const int32_t line = (stack && !stack->empty()) ? stack->back().m_Pos.m_Line : -1;
    m_pOwner->OutputError(scriptName, line, u"%s:%s", subject, message);
}

bool GxMoaWorker::Dump(GxMoaDumpSink& out, int32_t level) const
{
    // The first Put that returns false ends the dump at once with false.
    if (!out.Put(u"----Worker:") || !out.Put(m_Name) || !out.Put(u"\n")) return false;
    if (!GxMoaDumpVariableTableTo(out, m_Variables, level)) return false;
    for (const auto& [name, entity] : m_ScriptEntities) {
        // An entity without a script prints an empty name.
        const GxMoaScript* script = entity->GetScript();
        if (!out.Put(u"------Script:") || !out.Put(script ? std::u16string_view(script->m_ScriptName) : u"") ||
            !out.Put(u"\n"))
            return false;
        if (!GxMoaDumpVariableTableTo(out, entity->GetVariableTable(), level + 1)) return false;
    }
    for (size_t i = 0; i < m_ExecStack.size(); ++i) {
        // Blocks are numbered from the bottom of the stack, starting at 0.
        if (!out.Put(GxFormatString(u"------ExecStack:%d\n", static_cast<int32_t>(i)))) return false;
        if (!GxMoaDumpVariableTableTo(out, m_ExecStack[i].m_Variables, level + 1)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- run loop

// The statement loop for expression statements, labels, text lines and declarations.
bool GxMoaWorker::Run(GxMoaBuiltin* builtins)
{
    // All statement execution is delegated; this worker supplies the stacks and variables it runs
    // against.
    return GxMoaRunStatement(*this, builtins);
}
