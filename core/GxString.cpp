/*
 * Wide-string helpers for paths, search, case, code-page and UTF-8 conversion, trimming, splitting
 * and local time. Path functions scan from the end of the text for a separator and never touch the
 * file system, except GxGetFullPath, which reads the working folder. CP932 conversions copy ASCII
 * directly and send everything else through a per-thread pair of iconv handles, replacing what the
 * table refuses one character at a time. UTF-8 conversions are hand-written and share two internal
 * routines, whose Form chooses between replacement, byte escapes and kept surrogates. Time parts
 * go through localtime_r, and the clock can be swapped through an atomic function pointer.
 */
#include "core/GxString.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "core/GxTextSearch.h"

namespace {

// Because ':' also counts as a separator, GxGetFileName(u"C:a.txt") gives "a.txt".
bool IsSep(char16_t c) { return c == u'/' || c == u'\\' || c == u':'; }

// Only 'A' to 'Z' change, by +32 (65 becomes 97). Every other unit, non-ASCII letters included,
// passes through unchanged.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }

// iconv handles are not thread-safe; each thread keeps its own pair.
struct IconvPair
{
    // -1 is iconv_open's failure value. It stays in place when a table cannot be opened, and each
    // caller checks for it and falls back.
    iconv_t toWide = reinterpret_cast<iconv_t>(-1);
    iconv_t fromWide = reinterpret_cast<iconv_t>(-1);
    // The two directions are opened separately, so one may fail while the other works.
    IconvPair()
    {
        toWide = iconv_open("UTF-16LE", "CP932");
        fromWide = iconv_open("CP932", "UTF-16LE");
    }
    // Only handles that actually opened are closed.
    ~IconvPair()
    {
        if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
        if (fromWide != reinterpret_cast<iconv_t>(-1)) iconv_close(fromWide);
    }
};

IconvPair& Iconv()
{
    // Built on the first call in each thread and destroyed when that thread exits.
    thread_local IconvPair pair;
    return pair;
}

}  // namespace

// A trailing separator gives an empty name ("a/b/" gives ""). A path with no separator is returned
// whole.
std::u16string GxGetFileName(std::u16string_view path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (IsSep(path[i - 1])) return std::u16string(path.substr(i));
    return std::u16string(path);
}

// The separator is kept: "a/b.txt" gives "a/". A path with no separator gives empty.
std::u16string GxGetDirectory(std::u16string_view path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (IsSep(path[i - 1])) return std::u16string(path.substr(0, i));
    return {};
}

// The last dot wins and is included ("a.tar.gz" gives ".gz"). A separator met first means no
// extension, so "d.x/f" gives "".
std::u16string GxGetExtension(std::u16string_view path)
{
    for (size_t i = path.size(); i > 0; --i) {
        char16_t c = path[i - 1];
        if (c == u'.') return std::u16string(path.substr(i - 1));
        if (IsSep(c)) return {};
    }
    return {};
}

// Cuts at the first dot, unlike GxGetExtension, so "a.tar.gz" gives "a".
std::u16string GxGetFileTitle(std::u16string_view path)
{
    std::u16string name = GxGetFileName(path);
    size_t dot = name.find(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// Replaces the dot-led extension that GxGetExtension found: "a.txt" with ".png" gives "a.png". A
// path without an extension comes back unchanged, and ext is not added.
std::u16string GxChangeExtension(std::u16string_view path, std::u16string_view ext)
{
    size_t extLen = GxGetExtension(path).size();
    if (extLen == 0) return std::u16string(path);
    std::u16string r(path.substr(0, path.size() - extLen));
    r.append(ext);
    return r;
}

// ext must include its dot, because GxGetExtension returns one. Case is compared as ASCII only.
bool GxHasExtension(std::u16string_view path, std::u16string_view ext)
{
    return GxCompareNoCase(GxGetExtension(path), ext) == 0;
}

// An empty path stays empty rather than becoming a root. Either separator already at the end
// counts.
std::u16string GxAddPathSeparator(std::u16string_view path, char16_t sep)
{
    std::u16string r(path);
    if (r.empty()) return r;
    if (r.back() != u'/' && r.back() != u'\\') r.push_back(sep);
    return r;
}

// Removes at most one separator: "a//" gives "a/".
std::u16string GxRemovePathSeparator(std::u16string_view path)
{
    if (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.remove_suffix(1);
    return std::u16string(path);
}

// With an empty dir the name is returned alone, with no leading separator.
std::u16string GxCombinePath(std::u16string_view dir, std::u16string_view name, char16_t sep)
{
    if (dir.empty()) return std::u16string(name);
    std::u16string r(dir);
    if (r.back() != u'/' && r.back() != u'\\') r.push_back(sep);
    r.append(name);
    return r;
}

std::u16string GxGetFullPath(std::u16string_view path)
{
    // Resolved by text alone, as the folder functions do: the file need not exist, links are not
    // followed, "." and ".." are folded and both separators are read (and written as "/").
    if (path.empty()) return {};
    std::u16string abs;
    // A relative path gets the working folder in front. The result is empty when getcwd fails, for
    // instance when that folder exceeds the 4096-byte buffer.
    if (path[0] != u'/' && path[0] != u'\\') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return {};
        abs = GxPathFromNative(cwd);
        abs.push_back(u'/');
    }
    abs.append(path);
    // Recorded before splitting, because the split drops empty parts and would lose the trailing
    // separator.
    const bool trailing = abs.back() == u'/' || abs.back() == u'\\';
    std::vector<std::u16string_view> parts;
    std::u16string_view rest(abs);
    while (!rest.empty()) {
        size_t p = rest.find_first_of(u"/\\");
        std::u16string_view part = rest.substr(0, p);
        rest = p == std::u16string_view::npos ? std::u16string_view() : rest.substr(p + 1);
        // Empty parts come from doubled separators and the leading one, and are skipped.
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            // A ".." at the root has nothing to pop and is dropped, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::u16string r;
    for (auto part : parts) {
        r.push_back(u'/');
        r.append(part);
    }
    // When every part folds away, the result is the root "/".
    if (r.empty() || trailing) r.push_back(u'/');
    // The length is checked after folding, so a long input that folds short is still accepted.
    if (r.size() >= 520) return {};
    return r;
}

std::u16string GxReplaceChar(std::u16string_view s, char16_t from, char16_t to)
{
    std::u16string r(s);
    for (char16_t& c : r)
        if (c == from) c = to;
    return r;
}

// Compares lower-cased unit values. When one text is a prefix of the other, the shorter sorts
// first: "ab" against "ABC" gives -1.
int GxCompareNoCase(std::u16string_view a, std::u16string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = Lower(a[i]), y = Lower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int GxFind(std::u16string_view s, std::u16string_view text, int start)
{
    // A negative start searches from 0. A start past the end returns -1 without searching.
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) > s.size()) return -1;
    const size_t p = GxSearchText(s, text, static_cast<size_t>(start));
    return p == std::u16string_view::npos ? -1 : static_cast<int>(p);
}

int GxFindFirstOf(std::u16string_view s, std::u16string_view set, int start)
{
    if (start < 0) start = 0;
    // Unlike GxFind, a start equal to the length already returns -1.
    if (static_cast<size_t>(start) >= s.size()) return -1;
    size_t p = s.find_first_of(set, start);
    return p == std::u16string_view::npos ? -1 : static_cast<int>(p);
}

int GxFindLastOf(std::u16string_view s, std::u16string_view set, int start)
{
    if (s.empty()) return -1;
    // A negative start searches the whole string. Otherwise find_last_of looks at and before that
    // position.
    size_t from = start < 0 ? std::u16string_view::npos : static_cast<size_t>(start);
    size_t p = s.find_last_of(set, from);
    return p == std::u16string_view::npos ? -1 : static_cast<int>(p);
}

std::u16string GxMidString(std::u16string_view s, int start)
{
    // Negative starts count from 0. A start at or past the end gives empty.
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) >= s.size()) return {};
    return std::u16string(s.substr(start));
}

std::u16string GxToLower(std::u16string_view s)
{
    std::u16string r(s);
    for (char16_t& c : r) c = Lower(c);
    return r;
}

std::u16string GxToUpper(std::u16string_view s)
{
    std::u16string r(s);
    for (char16_t& c : r) c = Upper(c);
    return r;
}

std::string GxToLowerA(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c += 32;
    return r;
}

std::u16string GxReplaceAll(std::u16string_view s, std::u16string_view search, std::u16string_view repl)
{
    // An empty search returns the text unchanged, which also keeps the loop below from matching at
    // the same place forever.
    if (search.empty()) return std::u16string(s);
    const GxTextSearcher<char16_t> searcher(search);
    std::u16string r;
    size_t pos = 0;
    while (true) {
        // Matches are taken left to right without overlap: "aaa" with "aa" replaced by "b" gives
        // "ba".
        const size_t p = searcher.Find(s, pos);
        if (p == std::u16string_view::npos) break;
        r.append(s.substr(pos, p - pos));
        r.append(repl);
        pos = p + search.size();
    }
    r.append(s.substr(pos));
    return r;
}

std::u16string GxAnsiToWide(std::string_view text)
{
    std::u16string out;
    if (text.empty()) return out;
    out.reserve(text.size());
    // Plain ASCII needs no table.
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) out.push_back(text[i++]);
    if (i == text.size()) return out;

    iconv_t cd = Iconv().toWide;
    // Without a table, each non-ASCII byte becomes one U+FFFD and ASCII bytes are kept.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (; i < text.size(); ++i) {
            unsigned char b = text[i];
            out.push_back(b < 0x80 ? b : 0xFFFD);
        }
        return out;
    }
    // Resets the converter's shift state, left from any earlier call on this thread.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buf[1024];
    while (i < text.size()) {
        char* in = const_cast<char*>(text.data() + i);
        size_t inLeft = text.size() - i;
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // The output is UTF-16LE, so each pair of bytes is joined as low | high << 8.
        for (char* p = buf; p + 1 < o; p += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8)));
        // Progress comes from inLeft, so whatever iconv consumed before stopping is not read
        // again.
        i = text.size() - inLeft;
        if (r == static_cast<size_t>(-1)) {
            // A full buffer has been flushed above, so the loop simply continues from the new
            // position.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a lead byte cut off at the end): one replacement per bad byte.
            out.push_back(0xFFFD);
            ++i;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string GxWideToAnsi(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    iconv_t cd = Iconv().fromWide;
    const bool haveTable = cd != reinterpret_cast<iconv_t>(-1);
    std::string bytes;  // UTF-16LE input for the converter, built explicitly
    char buf[1024];
    size_t i = 0;
    while (i < text.size()) {
        char16_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // A run of non-ASCII units goes through the table in one call.
        size_t e = i;
        while (e < text.size() && text[e] >= 0x80) ++e;
        // Without a table, each non-ASCII unit becomes one '?', so a surrogate pair gives two.
        if (!haveTable) {
            out.append(e - i, '?');
            i = e;
            continue;
        }
        // Built byte by byte so that the order matches "UTF-16LE" whatever the machine's own byte
        // order.
        bytes.clear();
        for (size_t k = i; k < e; ++k) {
            bytes.push_back(static_cast<char>(text[k] & 0xFF));
            bytes.push_back(static_cast<char>(text[k] >> 8));
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = bytes.data();
        size_t inLeft = bytes.size();
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
            out.append(buf, o - buf);
            if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
            // A character the code page cannot hold, or a lone surrogate: one '?' for it.
            size_t at = i + (bytes.size() - inLeft) / 2;
            size_t units = 1;
            // A complete surrogate pair is one character, so it yields one '?' and both units are
            // skipped.
            if (text[at] >= 0xD800 && text[at] <= 0xDBFF && at + 1 < e && text[at + 1] >= 0xDC00 &&
                text[at + 1] <= 0xDFFF)
                units = 2;
            out.push_back('?');
            in += units * 2;
            inLeft -= units * 2;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        i = e;
    }
    return out;
}

bool GxWideToAnsiExact(std::u16string_view text, std::string& out)
{
    out.clear();
    iconv_t cd = Iconv().fromWide;
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        // A lone surrogate has no spelling; iconv would refuse it too, but not every build does.
        if (c >= 0xD800 && c <= 0xDFFF) {
            // Two bytes have been pushed for each earlier unit, so half the byte count is c's own
            // index in text.
            const size_t at = bytes.size() / 2;
            // A surrogate passes only with its partner next to it, checked from whichever half c
            // is.
            const bool pairs = (c <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) ||
                               (c >= 0xDC00 && at > 0 && text[at - 1] >= 0xD800 && text[at - 1] <= 0xDBFF);
            if (!pairs) return false;
        }
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    // The table is checked only after the surrogate scan. Without a table, even pure ASCII text
    // returns false.
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = bytes.data();
    size_t inLeft = bytes.size();
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, o - buf);
        // Any refusal other than a full buffer ends with false, and out then holds the bytes
        // converted so far.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
}

namespace {

// Paths keep their bytes: one that starts no valid sequence travels as U+DC80-U+DCFF (its own
// value in the low byte) and is written back as that byte, so that a folder of any name is
// reached again by the name the engine keeps. Text replaces it by U+FFFD.
constexpr char16_t kByteEscape = 0xDC00;

// What a conversion does with what plain text cannot hold: text replaces it by U+FFFD; a path
// keeps a byte as its escape and gives the escape back as the byte; kept units write a lone
// surrogate as a three-byte sequence of its own and read that back.
enum class Form { Text, Path, Units };

void AppendUtf8ToWide(std::u16string& out, std::string_view utf8, Form form)
{
    const bool escapeBytes = form == Form::Path;
    const size_t n = utf8.size();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        uint32_t cp = 0, min = 0;
        size_t len = 0;
        // Lead bytes C0, C1 and F5 to FF are left at len 0, since they can only start overlong or
        // out-of-range sequences. They fall into the invalid branch below.
        if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; min = 0x10000; }
        // A sequence cut off by the end of the input is invalid.
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Rejects overlong forms, for example E0 80 80 decodes to 0, which is below 0x800. It also
        // rejects values past U+10FFFF, and encoded surrogates except in Units form.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF && form != Form::Units))) ok = false;
        if (!ok) {
            // One unit per bad lead byte, then decoding resumes at the next byte. In Path form
            // 0xFF becomes U+DCFF.
            out.push_back(escapeBytes ? static_cast<char16_t>(kByteEscape | b) : char16_t(0xFFFD));
            ++i;
            continue;
        }
        // A supplementary code point splits into a pair. For U+1F600, cp - 0x10000 = 0xF600, which
        // gives D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
}

void AppendWideToUtf8(std::string& out, std::u16string_view text, Form form)
{
    const bool escapeBytes = form == Form::Path;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // A valid high-low pair is joined into one code point and written as four bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (escapeBytes && c >= (kByteEscape | 0x80) && c <= (kByteEscape | 0xFF)) {
            out.push_back(static_cast<char>(c & 0xFF));
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF && form != Form::Units) {
            c = 0xFFFD;
        }
        char b[4];
        size_t len;
        if (c < 0x800) {
            b[0] = static_cast<char>(0xC0 | (c >> 6));
            b[1] = static_cast<char>(0x80 | (c & 0x3F));
            len = 2;
        } else if (c < 0x10000) {
            b[0] = static_cast<char>(0xE0 | (c >> 12));
            b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            b[2] = static_cast<char>(0x80 | (c & 0x3F));
            len = 3;
        } else {
            b[0] = static_cast<char>(0xF0 | (c >> 18));
            b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            b[3] = static_cast<char>(0x80 | (c & 0x3F));
            len = 4;
        }
        out.append(b, len);
    }
}

}  // namespace

void GxAppendUtf8ToWide(std::u16string& out, std::string_view utf8) { AppendUtf8ToWide(out, utf8, Form::Text); }
void GxAppendWideToUtf8(std::string& out, std::u16string_view text) { AppendWideToUtf8(out, text, Form::Text); }
void GxAppendWideToUtf8Units(std::string& out, std::u16string_view text) { AppendWideToUtf8(out, text, Form::Units); }
void GxAppendUtf8UnitsToWide(std::u16string& out, std::string_view utf8) { AppendUtf8ToWide(out, utf8, Form::Units); }

std::string GxPathToNative(std::u16string_view path)
{
    std::string out;
    out.reserve(path.size());
    AppendWideToUtf8(out, path, Form::Path);
    return out;
}

std::u16string GxPathFromNative(std::string_view native)
{
    std::u16string out;
    out.reserve(native.size());
    AppendUtf8ToWide(out, native, Form::Path);
    return out;
}

std::u16string GxUtf8ToWide(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    GxAppendUtf8ToWide(out, text);
    return out;
}

std::string GxWideToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    GxAppendWideToUtf8(out, text);
    return out;
}

std::u16string GxIntToString(int v) { return GxFormatString(u"%d", v); }
std::u16string GxDoubleToString(double v) { return GxFormatString(u"%f", v); }

std::u16string GxTrim(std::u16string_view s, int mode)
{
    if (mode == 0) return std::u16string(s);
    // Bit 1 trims the front and bit 2 the back. Mode 3 sets both.
    if (mode >= 1 && mode <= 3) {
        size_t b = 0, e = s.size();
        if (mode & 1)
            while (b < e && s[b] <= 32) ++b;
        if (mode & 2)
            while (e > b && s[e - 1] <= 32) --e;
        if (mode == 1 && b == s.size()) return {};
        if (mode == 2 && e == 0) return {};
        return std::u16string(s.substr(b, e - b));
    }
    // Modes outside 0 to 3, negative ones included, strip only CR and LF.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u'\r' || s[b] == u'\n')) ++b;
    while (e > b && (s[e - 1] == u'\r' || s[e - 1] == u'\n')) --e;
    return std::u16string(s.substr(b, e - b));
}

std::u16string GxUnquote(std::u16string_view s, int start)
{
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) >= s.size()) return {};
    char16_t q = s[start];
    // Text not starting with a quote is returned from start as it stands.
    if (q != u'"' && q != u'\'') return std::u16string(s.substr(start));
    bool escaped = false;
    size_t i = start + 1;
    for (; i < s.size(); ++i) {
        char16_t c = s[i];
        // The other kind of quote never closes the text. A backslash before the opening kind keeps
        // it from closing, and the backslash stays in the result.
        if (c == u'"' || c == u'\'') {
            if (c == q && !escaped) break;
            escaped = false;
        } else if (c == u'\\') {
            if (i + 1 < s.size() && (s[i + 1] == u'"' || s[i + 1] == u'\'')) escaped = !escaped;
            else escaped = false;
        } else {
            escaped = false;
        }
    }
    // An unclosed quote runs to the end of the text.
    return std::u16string(s.substr(start + 1, i - (start + 1)));
}

namespace {
template <typename S, typename V>
int SplitImpl(std::vector<S>& out, V text, V delim)
{
    out.clear();
    // An empty delimiter gives the whole text as one field.
    if (delim.empty()) {
        out.emplace_back(text);
        return 1;
    }
    const GxTextSearcher<typename V::value_type> searcher(delim);
    size_t pos = 0;
    while (true) {
        const size_t p = searcher.Find(text, pos);
        if (p == V::npos) {
            out.emplace_back(text.substr(pos));
            break;
        }
        // n delimiters give n + 1 fields, empty ones kept: "a,,b" gives three, and empty text
        // gives one empty field.
        out.emplace_back(text.substr(pos, p - pos));
        pos = p + delim.size();
    }
    return static_cast<int>(out.size());
}
}  // namespace

int GxSplitString(std::vector<std::u16string>& out, std::u16string_view text, std::u16string_view delim)
{
    return SplitImpl(out, text, delim);
}

int GxSplitStringPadded(std::vector<std::u16string>& out, std::u16string_view text, std::u16string_view delim,
                        int fieldCount)
{
    SplitImpl(out, text, delim);
    if (fieldCount < 0) fieldCount = 0;
    // Pads with empty fields or drops the extra ones, so the count is exactly fieldCount. A
    // negative fieldCount gives none.
    out.resize(fieldCount);
    return fieldCount;
}

int GxSplitStringA(std::vector<std::string>& out, std::string_view text, std::string_view delim)
{
    return SplitImpl(out, text, delim);
}

std::u16string GxJoinString(const std::vector<std::u16string>& v, std::u16string_view sep)
{
    std::u16string r;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) r.append(sep);
        r.append(v[i]);
    }
    return r;
}

void GxTrimEach(std::vector<std::u16string>& v, int mode)
{
    for (auto& s : v) s = GxTrim(s, mode);
}

namespace {
bool LocalTime(int64_t t, struct tm& out)
{
    time_t tt = static_cast<time_t>(t);
    // On failure the parts are set so that year + 1900 and month + 1 both read as 0, like the
    // rest.
    if (!localtime_r(&tt, &out)) {
        out = {};
        out.tm_year = -1900;
        out.tm_mon = -1;
        return false;
    }
    return true;
}
}  // namespace

int GxGetTimeYear(int64_t t) { struct tm m; return LocalTime(t, m) ? m.tm_year + 1900 : 0; }
int GxGetTimeMonth(int64_t t) { struct tm m; return LocalTime(t, m) ? m.tm_mon + 1 : 0; }
int GxGetTimeDay(int64_t t) { struct tm m; return LocalTime(t, m) ? m.tm_mday : 0; }
int GxGetTimeHour(int64_t t) { struct tm m; return LocalTime(t, m) ? m.tm_hour : 0; }
int GxGetTimeMinute(int64_t t) { struct tm m; return LocalTime(t, m) ? m.tm_min : 0; }
int GxGetTimeSecond(int64_t t) { struct tm m; return LocalTime(t, m) ? m.tm_sec : 0; }
int GxGetTimeWeekDay(int64_t t) { struct tm m; return LocalTime(t, m) ? m.tm_wday : 0; }
int GxGetTimeYearDay(int64_t t) { struct tm m; return LocalTime(t, m) ? m.tm_yday : 0; }

std::u16string GxTimeToString(int64_t t)
{
    struct tm m;
    // A time localtime_r rejects prints as "0000/00/00 00:00:00".
    if (!LocalTime(t, m)) return GxFormatString(u"%04d/%02d/%02d %02d:%02d:%02d", 0, 0, 0, 0, 0, 0);
    return GxFormatString(u"%04d/%02d/%02d %02d:%02d:%02d", m.tm_year + 1900, m.tm_mon + 1, m.tm_mday, m.tm_hour,
                          m.tm_min, m.tm_sec);
}

namespace {
// Atomic, so a clock installed on one thread is seen whole by readers on another.
std::atomic<GxTimeNowFunc> g_NowFunc{nullptr};
}

void GxSetTimeNowFunc(GxTimeNowFunc func) { g_NowFunc = func; }

int64_t GxGetTimeNow()
{
    GxTimeNowFunc f = g_NowFunc.load();
    // A null pointer, the starting value, means the system clock in seconds.
    return f ? f() : static_cast<int64_t>(time(nullptr));
}

std::u16string GxGetNowString() { return GxTimeToString(GxGetTimeNow()); }
