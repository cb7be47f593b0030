/*
 * Keeps named script variables in tables and moves them through saving, loading and resetting,
 * with save classes selecting which scopes each step touches. A table stores its sets in creation
 * order and indexes the first set of each name. A write emits the count of the class's sets and
 * then each set. A read either replaces the value of a set of the same name or appends a new set,
 * and it records the sets it touched. A script entity reloads in a fixed order (release the
 * class's values, read, reset the statics the read did not touch), and it looks names up through
 * statics, then globals, then externs.
 */
#include "moa/GxMoaVariableTable.h"

#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "moa/GxMoa.h"

bool GxMoaScopeInSaveClass(int32_t scope, int32_t saveClass)
{
    // LOCAL is part of the in-game class. Class 1 and every unknown class reach the default and
    // select nothing.
    switch (saveClass) {
    case MOASAVE_ALL:
        return true;
    case MOASAVE_PERMAN:
        return scope == MOASCOPE_STATIC_PERMAN || scope == MOASCOPE_GLOBAL_PERMAN || scope == MOASCOPE_EXTERN_PERMAN;
    case MOASAVE_INGAME:
        return scope == MOASCOPE_STATIC_INGAME || scope == MOASCOPE_GLOBAL_INGAME || scope == MOASCOPE_EXTERN_INGAME ||
               scope == MOASCOPE_LOCAL;
    case MOASAVE_NOSAVE:
        return scope == MOASCOPE_STATIC_NOSAVE || scope == MOASCOPE_GLOBAL_NOSAVE || scope == MOASCOPE_EXTERN_NOSAVE;
    default:
        return false;
    }
}

int32_t GxMoaDefaultScopeOfTable(int32_t tableKind)
{
    // LOCAL and every unknown kind give LOCAL scope.
    switch (tableKind) {
    case MOATABLE_STATIC: return MOASCOPE_STATIC_INGAME;
    case MOATABLE_GLOBAL: return MOASCOPE_GLOBAL_INGAME;
    case MOATABLE_EXTERN: return MOASCOPE_EXTERN_INGAME;
    default: return MOASCOPE_LOCAL;
    }
}

// ---------------------------------------------------------------- GxMoaVariableSet

bool GxMoaVariableSet::Write(GxContentWriterBase& writer) const
{
    // Read expects this same order. The value's own result is not needed: its failures show up in
    // the writer's error count.
    m_Value.Write(writer);
    writer.WriteGxS32Alt("m_Scope", m_Scope);
    writer.WriteGxStringStdW("m_Name", m_Name);
    return writer.GetErrorCount() == 0;
}

bool GxMoaVariableSet::Read(GxContentReaderBase& reader)
{
    m_Value.Read(reader);
    m_Scope = reader.ReadGxS32AltValue("m_Scope");
    m_Name = reader.ReadGxStringWValue("m_Name");
    return reader.GetErrorCount() == 0;
}

// ---------------------------------------------------------------- GxMoaVariableTable

GxMoaVariableTable::GxMoaVariableTable(const GxMoaVariableTable& other) : m_Kind(other.m_Kind)
{
    // Each set is deep-copied and indexed through Append, so the new index points at this table's
    // own sets and never at those of other.
    m_Sets.reserve(other.m_Sets.size());
    for (const auto& s : other.m_Sets) Append(std::make_unique<GxMoaVariableSet>(*s));
}

GxMoaVariableTable& GxMoaVariableTable::operator=(const GxMoaVariableTable& other)
{
    if (this != &other) {
        // The copy is built before this table is touched. Moving the vector of unique_ptrs keeps
        // each set's address, so the copied index stays valid.
        GxMoaVariableTable copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void GxMoaVariableTable::Clear()
{
    // Both are cleared together, because the index holds raw pointers into m_Sets.
    m_Sets.clear();
    m_Index.clear();
}

GxMoaVariableSet* GxMoaVariableTable::Append(std::unique_ptr<GxMoaVariableSet> set)
{
    // The raw pointer is taken before the move empties set. emplace never overwrites a key, so a
    // later set with a duplicate name is stored but never found by name.
    GxMoaVariableSet* p = set.get();
    m_Sets.push_back(std::move(set));
    m_Index.emplace(p->m_Name, p);  // keeps the first set of a name
    return p;
}

GxMoaVariableSet* GxMoaVariableTable::FindVariable(std::u16string_view name) const
{
    if (m_Index.empty()) return nullptr;
    // The transparent hash and equal_to<> let a string_view be looked up without building a
    // u16string.
    auto it = m_Index.find(name);
    return it == m_Index.end() ? nullptr : it->second;
}

void GxMoaVariableTable::AddLocalVariable(std::u16string_view name, const GxMoaVariable& value)
{
    // An existing name keeps its value and scope, even when that scope is not LOCAL.
    if (FindVariable(name)) return;
    Append(std::make_unique<GxMoaVariableSet>(name, MOASCOPE_LOCAL, value));
}

namespace {

// The initial value of a definition: an array definition whose initial value is no Array
// becomes an Array of that many Nulls.
bool ShapeInitialValue(GxMoaVariable& value, const GxMoaVariableDefinition& def)
{
    // Neither the copy nor MakeArray reports a refusal directly, so a change in the global refusal
    // counter is what detects one. Shaping happens in a temporary, so on refusal value is left as
    // it was.
    const uint32_t refusals = GxMoaGetValueRefusalCount();
    GxMoaVariable shaped(def.m_InitValue);
    // For example, m_ArraySize 3 with an Int initial value gives an Array of three Nulls, and the
    // Int is dropped. A size of -1 keeps a copy of the initial value as it is.
    if (def.m_ArraySize >= 0 && shaped.GetValueType() != GxMoaValueType::Array) shaped.MakeArray(def.m_ArraySize);
    if (GxMoaGetValueRefusalCount() != refusals) return false;
    value = std::move(shaped);
    return true;
}

}  // namespace

bool GxMoaVariableTable::CreateVariableFromDefinition(const GxMoaVariableDefinition& definition)
{
    // Nothing new was made here, so nothing can have been refused.
    if (FindVariable(definition.m_Name)) return true;
    auto set = std::make_unique<GxMoaVariableSet>(definition.m_Name, definition.m_Scope, GxMoaVariable());
    const bool made = ShapeInitialValue(set->m_Value, definition);
    // The set is appended even when shaping failed, so the variable exists with a Null value.
    Append(std::move(set));
    return made;
}

bool GxMoaVariableTable::ResetVariableFromDefinition(GxMoaVariableSet& set, const GxMoaVariableDefinition* definition)
{
    // The old value is given back first: a variable that fills its part of the total resets
    // within it.
    set.m_Value.SetNull();
    if (definition) return ShapeInitialValue(set.m_Value, *definition);
    set.m_Value.SetNull();
    return true;
}

int64_t GxMoaVariableTable::GetResetHeldBytes(const GxMoaVariableDefinition* definition)
{
    // This follows ShapeInitialValue's rules without building the value: no definition gives Null,
    // which holds 0 bytes.
    if (!definition) return 0;
    const GxMoaVariable& init = definition->m_InitValue;
    if (definition->m_ArraySize >= 0 && init.GetValueType() != GxMoaValueType::Array)
        return GxMoaArrayHeldBytes(definition->m_ArraySize);
    return init.GetHeldBytes();
}

GxMoaVariableSet* GxMoaVariableTable::SetVariable(std::u16string_view name, const GxMoaVariable* value, int32_t index)
{
    GxMoaVariableSet* set = FindVariable(name);
    // A new name takes the table kind's default scope; for example, a GLOBAL table gives
    // GLOBAL_INGAME.
    if (!set) set = Append(std::make_unique<GxMoaVariableSet>(name, GetDefaultScope(), GxMoaVariable()));
    if (value) {
        // Index -1 replaces the whole value. A refused write still leaves the appended set in
        // place.
        set->m_Value.SetElement(index, *value);
    } else {
        const GxMoaVariable null;
        set->m_Value.SetElement(index, null);
    }
    return set;
}

GxMoaVariableSet* GxMoaVariableTable::DeclareVariable(std::u16string_view name, int32_t index)
{
    return SetVariable(name, nullptr, index);
}

bool GxMoaVariableTable::Write(GxContentWriterBase& writer, int32_t saveClass) const
{
    // The count has to be written before the records, so this first pass uses the same test as the
    // writing loop to keep the two in agreement.
    int32_t count = 0;
    for (const auto& s : m_Sets)
        if (GxMoaScopeInSaveClass(s->m_Scope, saveClass)) ++count;
    writer.WriteGxS32Alt("m_VariablesSize", count);
    for (const auto& s : m_Sets)
        if (GxMoaScopeInSaveClass(s->m_Scope, saveClass)) s->Write(writer);
    return writer.GetErrorCount() == 0;
}

bool GxMoaVariableTable::Read(GxContentReaderBase& reader, int32_t saveClass)
{
    GxMoaAssignedSets assigned;
    return ReadAssigning(reader, saveClass, assigned);
}

bool GxMoaVariableTable::ReadAssigning(GxContentReaderBase& reader, int32_t saveClass, GxMoaAssignedSets& assigned)
{
    const int32_t n = reader.ReadGxS32AltValue("m_VariablesSize");
    // The error count is taken after reading the count field. Any new error stops the loop, so a
    // damaged count never drives it.
    const int errors = reader.GetErrorCount();
    for (int32_t i = 0; i < n; ++i) {
        GxMoaVariableSet record;
        record.Read(reader);
        if (reader.GetErrorCount() != errors) break;
        // Records outside the class are still read in full so the stream advances past them, and
        // are then dropped.
        if (!GxMoaScopeInSaveClass(record.m_Scope, saveClass)) continue;
        if (GxMoaVariableSet* set = FindVariable(record.m_Name)) {
            // A set found by name keeps its own scope; only its value is replaced.
            set->m_Value = std::move(record.m_Value);
            assigned.insert(set);
        } else {
            assigned.insert(Append(std::make_unique<GxMoaVariableSet>(std::move(record))));
        }
    }
    return reader.GetErrorCount() == 0;
}

void GxMoaVariableTable::ReleaseValues(int32_t saveClass)
{
    for (const auto& s : m_Sets)
        if (GxMoaScopeInSaveClass(s->m_Scope, saveClass)) s->m_Value.SetNull();
}

int64_t GxMoaVariableTable::GetHeldBytes(int32_t saveClass) const
{
    int64_t bytes = 0;
    for (const auto& s : m_Sets)
        if (GxMoaScopeInSaveClass(s->m_Scope, saveClass)) bytes += s->m_Value.GetHeldBytes();
    return bytes;
}

// ---------------------------------------------------------------- GxMoaScriptEntity

GxMoaScriptEntity::GxMoaScriptEntity(GxMoa* program, GxMoaWorker* worker, GxMoaVariableTable* globals,
                                     const GxMoaScript* script)
    : m_pProgram(program), m_pWorker(worker), m_pGlobals(globals), m_pScript(script)
{
}

bool GxMoaScriptEntity::WriteVariables(GxContentWriterBase& writer, int32_t saveClass)
{
    return m_Statics.Write(writer, saveClass);
}

bool GxMoaScriptEntity::ReadVariables(GxContentReaderBase& reader, int32_t saveClass)
{
    return m_Statics.Read(reader, saveClass);
}

bool GxMoaScriptEntity::ReloadVariables(GxContentReaderBase& reader, int32_t saveClass)
{
    GxMoaAssignedSets assigned;
    return ReloadVariablesAssigning(reader, saveClass, assigned);
}

bool GxMoaScriptEntity::ReloadVariablesAssigning(GxContentReaderBase& reader, int32_t saveClass,
                                                 GxMoaAssignedSets& assigned)
{
    // Values are released before the read, so the stored values are counted against a total that
    // no longer holds the old ones.
    m_Statics.ReleaseValues(saveClass);
    const bool read = m_Statics.ReadAssigning(reader, saveClass, assigned);
    ResetVariables(saveClass, &assigned);
    return read;
}

void GxMoaScriptEntity::ResetVariables(int32_t saveClass, const GxMoaAssignedSets* keep)
{
    // Without a script nothing is reset; a reload then leaves the released statics that no record
    // named as Null.
    if (!m_pScript) return;
    for (int32_t i = 0; i < m_Statics.GetCount(); ++i) {
        GxMoaVariableSet* set = m_Statics.GetAt(i);
        if (!GxMoaScopeInSaveClass(set->m_Scope, saveClass) || (keep && keep->contains(set))) continue;
        const GxMoaVariableDefinition* d = m_pScript->FindVariableDefine(set->m_Name);
        // ResetVariableFromDefinition returns true for a null d, so *d is dereferenced only when a
        // definition exists.
        if (!GxMoaVariableTable::ResetVariableFromDefinition(*set, d) && m_pProgram) m_pProgram->ReportRefusedDefinition(*d);
    }
}

GxMoaVariableSet* GxMoaScriptEntity::FindVariable(std::u16string_view name) const
{
    // A static hides a global of the same name, and a global hides an extern.
    if (GxMoaVariableSet* s = m_Statics.FindVariable(name)) return s;
    if (m_pGlobals) {
        if (GxMoaVariableSet* s = m_pGlobals->FindVariable(name)) return s;
    }
    if (m_pProgram) return m_pProgram->GetVariableTable().FindVariable(name);
    return nullptr;
}
