// Variable dumps written to a file as they are made: the script's `dump` and the debug keys'
// dumps. The text is encoded as it comes, through a buffer of a few dozen KiB, so that a dump of
// a large value never exists whole in memory; it stops at its bound, and what it makes is charged
// to the frame's script work as it goes (a quit stops it there).
//
// The file: UTF-16 little-endian with its byte-order mark, every "\n" as CR LF. It is always
// whole: one that stops early ends with a line saying why, cut at a whole character.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/GxBounds.h"
#include "moa/GxMoaNames.h"

class GxMoaDumpWriter : public GxMoaDumpSink
{
public:
    // Takes the next bytes of the file; false when they could not be written.
    using Output = std::function<bool(std::string_view bytes)>;
    explicit GxMoaDumpWriter(Output output, uint64_t bound = kGxBoundDumpFileBytes);

    // Encodes the text; false once the writer takes no more: the next piece would pass the
    // bound, the charge of its work was refused (a quit), or the output failed.
    bool Put(std::u16string_view text) override;

    enum class End
    {
        Whole,    // every piece written
        Bound,    // cut at the bound: "--Dump cut here: it passed its bound of <bound> bytes"
        Stopped,  // cut by a quit: "--Dump cut here: the program is quitting"
        Failed,   // the output failed; the file is not whole
    };
    // Writes what is held, with the line that says why the dump was cut when it was.
    End Finish();

private:
    bool Hand(size_t count);  // gives the first count bytes held to the output
    void Encode(std::u16string_view text);
    bool PutSlowly(std::u16string_view text);

    Output m_Output;
    uint64_t m_Bound;
    uint64_t m_Room;          // where the text must end so that a cut line still fits
    std::string m_Held;       // encoded, not yet handed to the output
    uint64_t m_Handed = 0;    // bytes handed to the output
    uint64_t m_Safe = 0;      // the end of the last whole character within the room
    End m_End = End::Whole;
};

// Fills a dump: what is written, put into the sink; false once the sink stopped it.
using GxMoaDumpMaker = std::function<bool(GxMoaDumpSink& sink)>;

// A dump the engine names itself (the debug keys', in the save folder): the file emptied and
// written in place, never through a link (refused with one line). False when it is not written
// whole (a failure logs one line).
bool GxMoaWriteDumpFile(std::u16string_view path, const GxMoaDumpMaker& make);
// The script's dump (builtin 17). The name is one file name, given as it is or after the save
// folder ("x.txt", getsavedir() : "x.txt"), and the dump goes into the engine's own folder for
// them, "dump/" in the save folder, as core/GxScriptFile.h keeps it: created new, or written again
// only when this run made it. A name with a folder, an absolute name outside the save folder,
// and what that folder refuses are refused with one error line, and nothing is written.
bool GxMoaWriteScriptDump(std::u16string_view path, const GxMoaDumpMaker& make);
