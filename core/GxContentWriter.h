// Writers of the content stream: the interface every saving routine is written against, and its
// binary and text forms over an open stdio stream.
//
// The caller opens the file ("wb"), constructs a writer over it, writes the header and one value
// per field, and closes the file itself. Every failed write, including data the stream only fails
// to flush later, is counted: GetErrorCount flushes the stream first, so a save onto a full disk
// is never reported as success. CloseFile closes the stream and counts a failed close as well.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/GxContentFormat.h"
#include "core/GxMath.h"

// The one interface every saving routine writes through, so one routine can produce either the
// binary or the text form. Each Write call returns false on failure, but GetErrorCount is what
// also catches failures the stream reports only later.
class GxContentWriterBase
{
public:
    virtual ~GxContentWriterBase() = default;

    virtual bool WriteHeader(const char* tag, uint32_t version) = 0;
    virtual bool WriteGxBit32(const char* name, const GxBit32& value) = 0;
    virtual bool WriteGxPoint4(const char* name, const GxPoint4& value) = 0;
    virtual bool WriteGxPoint3(const char* name, const GxPoint3& value) = 0;
    virtual bool WriteGxPoint2(const char* name, const GxPoint2& value) = 0;
    virtual bool WriteGxFRect(const char* name, const GxFRect& value) = 0;
    virtual bool WriteGxRect(const char* name, const GxRect& value) = 0;
    virtual bool WriteGxMatrix(const char* name, const GxMatrix& value) = 0;
    virtual bool WriteGxFColor(const char* name, const GxFColor& value) = 0;
    virtual bool WriteGxQuat(const char* name, const GxQuat& value) = 0;
    virtual bool WriteGxVector4(const char* name, const GxVector4& value) = 0;
    virtual bool WriteGxVector3(const char* name, const GxVector3& value) = 0;
    virtual bool WriteGxVector2(const char* name, const GxVector2& value) = 0;
    virtual bool WriteGxBool(const char* name, bool value) = 0;
    virtual bool WriteGxF64(const char* name, double value) = 0;
    virtual bool WriteGxF32(const char* name, float value) = 0;
    virtual bool WriteGxU64(const char* name, uint64_t value) = 0;
    virtual bool WriteGxS64(const char* name, int64_t value) = 0;
    virtual bool WriteGxU32(const char* name, uint32_t value) = 0;
    virtual bool WriteGxS32(const char* name, int32_t value) = 0;
    virtual bool WriteGxU32Alt(const char* name, uint32_t value) = 0;
    virtual bool WriteGxS32Alt(const char* name, int32_t value) = 0;
    virtual bool WriteGxU16(const char* name, uint16_t value) = 0;
    virtual bool WriteGxS16(const char* name, int16_t value) = 0;
    virtual bool WriteGxU8(const char* name, uint8_t value) = 0;
    virtual bool WriteGxS8(const char* name, int8_t value) = 0;
    // The std::u16string and char16_t* forms carry UTF-16 text; how a lone surrogate in it is
    // written depends on SetKeepEveryUnit.
    virtual bool WriteGxStringStdW(const char* name, const std::u16string& text) = 0;
    virtual bool WriteGxStringStdA(const char* name, const std::string& text) = 0;
    virtual bool WriteGxStringW(const char* name, const char16_t* text) = 0;
    // text: NUL-terminated, in the ANSI code page.
    virtual bool WriteGxStringA(const char* name, const char* text) = 0;
    // The length is a uint32_t, so one call cannot pass a block of 4 GiB or more.
    virtual bool WriteGxBinary(const char* name, const void* bytes, uint32_t length) = 0;
    // The element count is given before any item is written, so the caller must know it in
    // advance; close each list with WriteListEnd.
    virtual bool WriteListBegin(const char* name, const char* second, uint32_t count) = 0;
    virtual bool WriteListEnd() = 0;
    // Item brackets belong to the interface, but both writers here implement them as
    // GxContentNoOp, so only the list's begin and end reach the stream.
    virtual bool WriteListItemBegin() = 0;
    virtual bool WriteListItemEnd() = 0;
    // Tree and stratum calls come in begin/end pairs; neither writer keeps a field that tracks
    // nesting depth, so it is the caller's job to balance them.
    virtual bool WriteTreeBegin(const char* name, const char* second) = 0;
    virtual bool WriteTreeEnd() = 0;
    virtual bool WriteTreeStratumBegin() = 0;
    virtual bool WriteTreeStratumEnd() = 0;
    // Not const: implementations flush the stream before reporting, which changes the stream's
    // state.
    virtual int GetErrorCount() = 0;

    // Texts keep every UTF-16 unit they hold, a lone surrogate included (generalised UTF-8): the
    // form of saves and kept data, whose texts may carry a path's escaped bytes. Other streams
    // write a lone surrogate as U+FFFD.
    void SetKeepEveryUnit(bool on) { m_KeepEveryUnit = on; }

protected:
    // Protected so the derived writers can read it while encoding text; it starts false, so a
    // writer replaces lone surrogates with U+FFFD until SetKeepEveryUnit(true) is called.
    bool m_KeepEveryUnit = false;
};

// The stream both writers put their bytes into, with the count of failed writes.
class GxContentFileSink
{
public:
    // Holds the raw FILE pointer only. No destructor is declared, so destroying the sink does not
    // close the stream; Close or the caller must do that.
    explicit GxContentFileSink(FILE* file) : m_File(file) {}
    // Clears the seen-failure flag so the new stream is checked on its own. m_ErrorCount is kept,
    // so failures on earlier streams still count in the next Check.
    void SetFile(FILE* file)
    {
        m_File = file;
        m_StreamErrorSeen = false;
    }
    FILE* GetFile() const { return m_File; }
    bool Put(const void* bytes, size_t count);
    // Counts one failure and returns false, so a writer can report a failed step and propagate it
    // in one statement: return m_Sink.Fail();.
    bool Fail()
    {
        ++m_ErrorCount;
        return false;
    }
    // Flushes and counts a stream that has failed since the last check.
    int Check();
    bool Close();

private:
    // May be null after Close, per the writer's CloseFile comment; SetFile installs a new stream.
    FILE* m_File;
    // Only ever increments within the sink: Fail adds one, and nothing shown resets it.
    int m_ErrorCount = 0;
    // Reset by SetFile. It tells Check whether the current stream's failure has already been
    // counted.
    bool m_StreamErrorSeen = false;
};

// Writes each value as a one-byte code followed by the value's bytes, using the private helpers
// below; all bytes pass through m_Sink.
class GxContentBinaryWriter : public GxContentWriterBase
{
public:
    explicit GxContentBinaryWriter(FILE* file) : m_Sink(file) {}

    bool WriteHeader(const char* tag, uint32_t version) override;
    bool WriteGxBit32(const char* name, const GxBit32& value) override;
    bool WriteGxPoint4(const char* name, const GxPoint4& value) override;
    bool WriteGxPoint3(const char* name, const GxPoint3& value) override;
    bool WriteGxPoint2(const char* name, const GxPoint2& value) override;
    bool WriteGxFRect(const char* name, const GxFRect& value) override;
    bool WriteGxRect(const char* name, const GxRect& value) override;
    bool WriteGxMatrix(const char* name, const GxMatrix& value) override;
    bool WriteGxFColor(const char* name, const GxFColor& value) override;
    bool WriteGxQuat(const char* name, const GxQuat& value) override;
    bool WriteGxVector4(const char* name, const GxVector4& value) override;
    bool WriteGxVector3(const char* name, const GxVector3& value) override;
    bool WriteGxVector2(const char* name, const GxVector2& value) override;
    bool WriteGxBool(const char* name, bool value) override;
    bool WriteGxF64(const char* name, double value) override;
    bool WriteGxF32(const char* name, float value) override;
    bool WriteGxU64(const char* name, uint64_t value) override;
    bool WriteGxS64(const char* name, int64_t value) override;
    bool WriteGxU32(const char* name, uint32_t value) override;
    bool WriteGxS32(const char* name, int32_t value) override;
    bool WriteGxU32Alt(const char* name, uint32_t value) override;
    bool WriteGxS32Alt(const char* name, int32_t value) override;
    bool WriteGxU16(const char* name, uint16_t value) override;
    bool WriteGxS16(const char* name, int16_t value) override;
    bool WriteGxU8(const char* name, uint8_t value) override;
    bool WriteGxS8(const char* name, int8_t value) override;
    bool WriteGxStringStdW(const char* name, const std::u16string& text) override;
    bool WriteGxStringStdA(const char* name, const std::string& text) override;
    bool WriteGxStringW(const char* name, const char16_t* text) override;
    bool WriteGxStringA(const char* name, const char* text) override;
    bool WriteGxBinary(const char* name, const void* bytes, uint32_t length) override;
    bool WriteListBegin(const char* name, const char* second, uint32_t count) override;
    bool WriteListEnd() override;
    bool WriteListItemBegin() override { return GxContentNoOp(); }
    bool WriteListItemEnd() override { return GxContentNoOp(); }
    bool WriteTreeBegin(const char* name, const char* second) override;
    bool WriteTreeEnd() override;
    bool WriteTreeStratumBegin() override;
    bool WriteTreeStratumEnd() override;
    // Goes through the sink's Check, which flushes first, so data buffered but not yet written is
    // tested before the count is returned.
    int GetErrorCount() override { return m_Sink.Check(); }

    // Points the writer at another open stream without resetting its error count; m_Scratch is
    // kept for reuse.
    void SetFile(FILE* file) { m_Sink.SetFile(file); }
    // Closes the stream (the writer then has none); a failed flush or close is counted.
    bool CloseFile() { return m_Sink.Close(); }

private:
    // Emits just the record's code byte; WriteFixed and the record helpers also take a code, so
    // every record starts the same way.
    bool WriteCode(uint8_t code);
    // The value arrives as raw bits in a uint64_t along with its width in bytes, so one helper
    // serves integers of any size up to eight bytes.
    bool WriteFixed(uint8_t code, uint64_t bits, int bytes);
    // Takes a pointer to count floats, so a single helper covers every fixed-length float record.
    bool WriteFloatRecord(uint8_t code, const float* v, int count);
    // The int32_t counterpart of WriteFloatRecord.
    bool WriteIntRecord(uint8_t code, const int32_t* v, int count);
    // Takes views, so both the std::string and the pointer overloads of the public string writers
    // can share this helper.
    bool WriteStringUtf16(std::u16string_view text);
    bool WriteStringAnsi(std::string_view text);

    GxContentFileSink m_Sink;
    std::string m_Scratch;  // one string value's record, kept to avoid an allocation per value
};

// Writes each value as one line: code, name and value are composed into m_Line, then written in a
// single write when the line ends.
class GxContentTextWriter : public GxContentWriterBase
{
public:
    explicit GxContentTextWriter(FILE* file) : m_Sink(file) {}

    bool WriteHeader(const char* tag, uint32_t version) override;
    bool WriteGxBit32(const char* name, const GxBit32& value) override;
    bool WriteGxPoint4(const char* name, const GxPoint4& value) override;
    bool WriteGxPoint3(const char* name, const GxPoint3& value) override;
    bool WriteGxPoint2(const char* name, const GxPoint2& value) override;
    bool WriteGxFRect(const char* name, const GxFRect& value) override;
    bool WriteGxRect(const char* name, const GxRect& value) override;
    bool WriteGxMatrix(const char* name, const GxMatrix& value) override;
    bool WriteGxFColor(const char* name, const GxFColor& value) override;
    bool WriteGxQuat(const char* name, const GxQuat& value) override;
    bool WriteGxVector4(const char* name, const GxVector4& value) override;
    bool WriteGxVector3(const char* name, const GxVector3& value) override;
    bool WriteGxVector2(const char* name, const GxVector2& value) override;
    bool WriteGxBool(const char* name, bool value) override;
    bool WriteGxF64(const char* name, double value) override;
    bool WriteGxF32(const char* name, float value) override;
    bool WriteGxU64(const char* name, uint64_t value) override;
    bool WriteGxS64(const char* name, int64_t value) override;
    bool WriteGxU32(const char* name, uint32_t value) override;
    bool WriteGxS32(const char* name, int32_t value) override;
    bool WriteGxU32Alt(const char* name, uint32_t value) override;
    bool WriteGxS32Alt(const char* name, int32_t value) override;
    bool WriteGxU16(const char* name, uint16_t value) override;
    bool WriteGxS16(const char* name, int16_t value) override;
    bool WriteGxU8(const char* name, uint8_t value) override;
    bool WriteGxS8(const char* name, int8_t value) override;
    bool WriteGxStringStdW(const char* name, const std::u16string& text) override;
    bool WriteGxStringStdA(const char* name, const std::string& text) override;
    bool WriteGxStringW(const char* name, const char16_t* text) override;
    bool WriteGxStringA(const char* name, const char* text) override;
    bool WriteGxBinary(const char* name, const void* bytes, uint32_t length) override;
    bool WriteListBegin(const char* name, const char* second, uint32_t count) override;
    bool WriteListEnd() override;
    bool WriteListItemBegin() override { return GxContentNoOp(); }
    bool WriteListItemEnd() override { return GxContentNoOp(); }
    bool WriteTreeBegin(const char* name, const char* second) override;
    bool WriteTreeEnd() override;
    bool WriteTreeStratumBegin() override;
    bool WriteTreeStratumEnd() override;
    int GetErrorCount() override { return m_Sink.Check(); }

    void SetFile(FILE* file) { m_Sink.SetFile(file); }
    // Same as the binary writer: closes the stream, counts a failed flush or close, and leaves the
    // writer with no stream.
    bool CloseFile() { return m_Sink.Close(); }

private:
    // Starts a new line in m_Line for one record; every value line begins with its code and field
    // name.
    void BeginLine(uint8_t code, const char* name);
    // The Append helpers return void and only extend m_Line, so nothing reaches the stream, and no
    // failure can occur, until EndLine.
    void AppendSigned(int64_t v);
    void AppendUnsigned(uint64_t v);
    void AppendFloat(double v);
    // Sends the composed line to the sink; its result is the result of the whole value write.
    bool EndLine();
    // Signed and unsigned values take separate paths so that a uint64_t above INT64_MAX is written
    // as a positive number.
    bool WriteSignedLine(uint8_t code, const char* name, int64_t v);
    bool WriteUnsignedLine(uint8_t code, const char* name, uint64_t v);
    // Puts count floats on one line after the name, serving every float-tuple type, as
    // WriteFloatRecord does in the binary form.
    bool WriteFloats(uint8_t code, const char* name, const float* v, int count);
    bool WriteInts(uint8_t code, const char* name, const int32_t* v, int count);
    // Escapes the text into m_Text before it is appended. The ANSI overload goes through m_Wide,
    // so both overloads share a single UTF-16 escaping path.
    bool WriteStringUtf16(const char* name, std::u16string_view text);
    bool WriteStringAnsi(const char* name, std::string_view text);

    GxContentFileSink m_Sink;
    std::string m_Line;  // the line being composed; reused from value to value
    std::string m_Text;     // escaped string text
    std::u16string m_Wide;  // ASCII text widened for escaping
};
