/*
 * Makes small movie and picture files in memory for tests, using FFmpeg's libraries and zlib.
 * GxWriteTestMovie encodes one solid-colour MPEG-1 frame per entry of spec.colors and, when asked,
 * a 440 Hz stereo tone, muxed into the container that spec.container names. GxWriteTestPngMovie
 * muxes copies of one black PNG into an AVI without encoding them. Both share Writer, which owns
 * the FFmpeg objects, sends the output to a memory buffer or a temporary file, and frees
 * everything when a writer returns early. GxSetAviSoundFormat patches the PCM header fields of a
 * finished AVI, and GxFrozenSoundClock holds the sound clock at a fixed value while it lives.
 */
#include "tests/support/GxMovieWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include <zlib.h>

#include "media/GxSoundClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// Holds the FFmpeg objects of one output, so every early `return {}` in the writers frees them
// through the destructor.
struct Writer
{
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    std::string file;  // the temporary file of an AVI

    // The output must be closed the way it was opened: a dynamic buffer through
    // avio_close_dyn_buf, whose buffer is then freed, and a file through avio_closep. This happens
    // before avformat_free_context. The temporary file is removed whether writing succeeded or
    // not.
    ~Writer()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        if (fmt) {
            if (fmt->pb) {
                uint8_t* buf = nullptr;
                if (file.empty()) avio_close_dyn_buf(fmt->pb, &buf);
                else avio_closep(&fmt->pb);
                av_free(buf);
                fmt->pb = nullptr;
            }
            avformat_free_context(fmt);
        }
        if (!file.empty()) std::remove(file.c_str());
    }

    // An AVI's trailer goes back to fill in its headers, which the memory buffer loses: that
    // container goes through a temporary file.
    bool OpenOutput()
    {
        // Every container other than "avi" is written to a growable memory buffer.
        if (std::strcmp(fmt->oformat->name, "avi") != 0) return avio_open_dyn_buf(&fmt->pb) >= 0;
        char name[] = "/tmp/gx_movie_XXXXXX";
        // mkstemp creates a file with a unique name. Its descriptor is closed at once because
        // avio_open reopens the file by name.
        const int fd = mkstemp(name);
        if (fd < 0) return false;
        close(fd);
        // The name is stored before avio_open, so the destructor removes the file even if opening
        // fails.
        file = name;
        return avio_open(&fmt->pb, name, AVIO_FLAG_WRITE) >= 0;
    }

    // Sets fmt->pb to null so the destructor does not close it a second time. A negative size from
    // the dynamic buffer gives an empty vector. On the file path, avio_closep flushes before the
    // file is read back.
    std::vector<uint8_t> CloseOutput()
    {
        std::vector<uint8_t> out;
        if (file.empty()) {
            uint8_t* buf = nullptr;
            const int size = avio_close_dyn_buf(fmt->pb, &buf);
            fmt->pb = nullptr;
            out.assign(buf, buf + (size > 0 ? size : 0));
            av_free(buf);
            return out;
        }
        avio_closep(&fmt->pb);
        std::ifstream in(file, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return out;
    }

    // Takes every packet the encoder has ready. EAGAIN (it needs more input) and EOF (it has been
    // flushed) both count as success. Timestamps are moved from the codec's time base to the
    // stream's, which avformat_write_header may have changed.
    bool Drain(AVCodecContext* ctx, AVStream* st)
    {
        for (;;) {
            const int r = avcodec_receive_packet(ctx, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
        }
    }
};

// Example: white 0xFFFFFF gives y 235 and u = v = 128, because each chroma row of coefficients
// sums to 0. Red 0xFF0000 gives y = lround(81.5) = 82, u 90 and v 240.
void Rgb2Yuv(uint32_t rgb, uint8_t& y, uint8_t& u, uint8_t& v)
{
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // BT.601 limited range, as the decoder's scaler expects by default.
    y = static_cast<uint8_t>(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
    u = static_cast<uint8_t>(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
    v = static_cast<uint8_t>(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
}

}  // namespace

// Ten colours whose channels are each 0x00, 0x80 or 0xFF.
std::vector<uint32_t> GxMovieTestColors()
{
    return {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF, 0x808080, 0x800000, 0x008080};
}

// Compares the blue, green and red bytes (shifts 0, 8 and 16) one by one and ignores the top byte.
// Example: 0x808080 against 0x7C8484 with tolerance 4 differs by 4 in each channel, so the result
// is true.
bool GxMovieColorNear(uint32_t a, uint32_t b, int tolerance)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
    return true;
}

std::vector<uint8_t> GxWriteTestMovie(const GxMovieSpec& spec)
{
    // Silences FFmpeg logging for the whole process, not only for this call.
    av_log_set_level(AV_LOG_QUIET);
    Writer w;
    if (avformat_alloc_output_context2(&w.fmt, nullptr, spec.container, nullptr) < 0 || !w.fmt) return {};
    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!vc) return {};
    w.video = avcodec_alloc_context3(vc);
    w.video->width = static_cast<int>(spec.width);
    w.video->height = static_cast<int>(spec.height);
    // A time base of 1/fps lets frame i carry pts i.
    w.video->time_base = AVRational{1, static_cast<int>(spec.fps)};
    w.video->framerate = AVRational{static_cast<int>(spec.fps), 1};
    w.video->pix_fmt = AV_PIX_FMT_YUV420P;
    w.video->gop_size = spec.gop;
    w.video->max_b_frames = 0;
    w.video->bit_rate = spec.videoBitRate;
    w.video->thread_count = 1;
    // Containers that store codec headers once, outside the packets, need the encoder to produce
    // them that way.
    if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.video, vc, nullptr) < 0) return {};
    w.vs = avformat_new_stream(w.fmt, nullptr);
    avcodec_parameters_from_context(w.vs->codecpar, w.video);
    w.vs->time_base = w.video->time_base;

    if (spec.sound) {
        // pcmSound selects raw 16-bit little-endian PCM; otherwise the sound is MP2.
        const AVCodec* ac = avcodec_find_encoder(spec.pcmSound ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_MP2);
        if (!ac) return {};
        w.audio = avcodec_alloc_context3(ac);
        w.audio->sample_rate = static_cast<int>(spec.soundRate);
        w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&w.audio->ch_layout, &stereo);
        w.audio->bit_rate = 128000;
        w.audio->time_base = AVRational{1, static_cast<int>(spec.soundRate)};
        if (avcodec_open2(w.audio, ac, nullptr) < 0) return {};
        w.as = avformat_new_stream(w.fmt, nullptr);
        avcodec_parameters_from_context(w.as->codecpar, w.audio);
        w.as->time_base = w.audio->time_base;
    }
    // The output is opened only after all streams exist and before the header is written.
    if (!w.OpenOutput()) return {};
    if (avformat_write_header(w.fmt, nullptr) < 0) return {};
    w.pkt = av_packet_alloc();
    w.frame = av_frame_alloc();

    // Video frames.
    for (size_t i = 0; i < spec.colors.size(); ++i) {
        av_frame_unref(w.frame);
        w.frame->format = AV_PIX_FMT_YUV420P;
        w.frame->width = w.video->width;
        w.frame->height = w.video->height;
        if (av_frame_get_buffer(w.frame, 0) < 0) return {};
        uint8_t y, u, v;
        Rgb2Yuv(spec.colors[i], y, u, v);
        // Rows are filled one at a time because linesize may be larger than the width. The two
        // chroma planes are half width and half height for 4:2:0; an odd dimension rounds down.
        for (int row = 0; row < w.frame->height; ++row) std::memset(w.frame->data[0] + row * w.frame->linesize[0], y, w.frame->width);
        for (int row = 0; row < w.frame->height / 2; ++row) {
            std::memset(w.frame->data[1] + row * w.frame->linesize[1], u, w.frame->width / 2);
            std::memset(w.frame->data[2] + row * w.frame->linesize[2], v, w.frame->width / 2);
        }
        w.frame->pts = static_cast<int64_t>(i);
        if (avcodec_send_frame(w.video, w.frame) < 0 || !w.Drain(w.video, w.vs)) return {};
    }
    // A null frame puts the encoder into flush mode, and Drain then collects the frames it held
    // back.
    avcodec_send_frame(w.video, nullptr);
    if (!w.Drain(w.video, w.vs)) return {};

    if (w.audio) {
        // The sound lasts as long as the video unless soundSeconds is set. Example: 350 frames at
        // 25 fps last 14 s, which at 44100 Hz is 617400 samples.
        const double seconds = spec.soundSeconds > 0.0 ? spec.soundSeconds : double(spec.colors.size()) / spec.fps;
        const int total = static_cast<int>(spec.soundRate * seconds);
        // The PCM encoder reports frame_size 0, so it gets 1024 samples per frame. Every frame is
        // whole, so the sound is rounded up to a multiple of n.
        const int n = w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
        for (int start = 0; start < total; start += n) {
            av_frame_unref(w.frame);
            w.frame->format = AV_SAMPLE_FMT_S16;
            w.frame->nb_samples = n;
            w.frame->sample_rate = static_cast<int>(spec.soundRate);
            av_channel_layout_copy(&w.frame->ch_layout, &w.audio->ch_layout);
            if (av_frame_get_buffer(w.frame, 0) < 0) return {};
            auto* s = reinterpret_cast<int16_t*>(w.frame->data[0]);
            for (int k = 0; k < n; ++k) {
                // A 440 Hz sine with amplitude 12000, written into both channels of the packed S16
                // layout (left and right alternate).
                const int16_t value = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * (start + k) / spec.soundRate));
                s[2 * k] = s[2 * k + 1] = value;
            }
            // The pts counts samples, which matches the 1/soundRate time base.
            w.frame->pts = start;
            if (avcodec_send_frame(w.audio, w.frame) < 0 || !w.Drain(w.audio, w.as)) return {};
        }
        avcodec_send_frame(w.audio, nullptr);
        if (!w.Drain(w.audio, w.as)) return {};
    }
    if (av_write_trailer(w.fmt) < 0) return {};
    return w.CloseOutput();
}

// Finds the first "strh" whose type at offset 8 is "auds", then the first "strf" after it. In the
// WAVEFORMATEX at wave, offset 0 is the format tag, 2 the channels, 4 the sample rate, 8 the bytes
// per second and 12 the block align. Without a sound stream, strh is avi.size() and the size check
// returns false.
bool GxSetAviSoundFormat(std::vector<uint8_t>& avi, uint32_t rate, uint16_t channels)
{
    auto find = [&avi](const char* tag, size_t from) {
        for (size_t i = from; i + 4 <= avi.size(); ++i)
            if (std::memcmp(avi.data() + i, tag, 4) == 0) return i;
        return avi.size();
    };
    auto put32 = [&avi](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) avi[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    // The sound stream's header ("strh" of type "auds"), then its WAVEFORMATEX ("strf").
    size_t strh = find("strh", 0);
    // A "strh" too close to the end to hold a type is passed over.
    while (strh < avi.size() && (strh + 12 > avi.size() || std::memcmp(avi.data() + strh + 8, "auds", 4) != 0))
        strh = find("strh", strh + 4);
    const size_t strf = find("strf", strh);
    if (strf + 24 > avi.size()) return false;
    const size_t wave = strf + 8;
    if (avi[wave] != 1 || avi[wave + 1] != 0) return false;  // PCM
    const uint32_t blockAlign = avi[wave + 12] | avi[wave + 13] << 8;
    if (channels) {
        avi[wave + 2] = static_cast<uint8_t>(channels);
        avi[wave + 3] = static_cast<uint8_t>(channels >> 8);
    }
    put32(wave + 4, rate);
    // The byte rate is rate times the existing block align, capped to 32 bits. Example: 22050 Hz
    // with block align 4 gives 88200.
    put32(wave + 8, static_cast<uint32_t>(std::min<uint64_t>(uint64_t(rate) * blockAlign, UINT32_MAX)));
    return true;
}

namespace {

// Writes a PNG chunk: the big-endian length of the data only, the 4-byte type, the data, then a
// CRC-32 over the type and data but not the length.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    auto put32be = [&out](uint32_t v) {
        for (int k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    put32be(static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A black PNG, one-bit grey or (deepest) 16-bit RGBA, its rows deflated one at a time (a large
// picture is never held whole).
std::vector<uint8_t> BlackPng(uint32_t width, uint32_t height, bool deepest)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr(13, 0);
    // Width goes big-endian into bytes 0–3 and height into bytes 4–7.
    for (int k = 0; k < 4; ++k) {
        ihdr[3 - k] = static_cast<uint8_t>(width >> (8 * k));
        ihdr[7 - k] = static_cast<uint8_t>(height >> (8 * k));
    }
    ihdr[8] = deepest ? 16 : 1;  // bit depth
    ihdr[9] = deepest ? 6 : 0;   // colour type: RGBA or grey; the rest 0
    PutChunk(png, "IHDR", ihdr);
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) return {};
    // Each row is one filter byte (0, none) followed by pixels. 16-bit RGBA takes 8 bytes per
    // pixel; 1-bit grey packs 8 pixels into a byte, rounded up. Example: width 10 gives 81 or 3
    // bytes. All bytes are zero.
    std::vector<uint8_t> row(1 + (deepest ? size_t(width) * 8 : (width + 7) / 8), 0), idat, chunk(65536);
    // The extra pass at y == height gives no input and finishes the stream.
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int r = Z_OK;
        // Repeats while deflate fills the whole output chunk, and on the last pass until
        // Z_STREAM_END.
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.insert(idat.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (z.avail_out == 0 || (last && r != Z_STREAM_END));
    }
    deflateEnd(&z);
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", {});
    return png;
}

}  // namespace

std::vector<uint8_t> GxWriteTestPngMovie(uint32_t width, uint32_t height, uint32_t frames, bool deepest)
{
    av_log_set_level(AV_LOG_QUIET);
    // The packets below are copies of this PNG and are not encoded; each one is a keyframe one
    // 1/25 s tick long.
    const std::vector<uint8_t> png = BlackPng(width, height, deepest);
    Writer w;
    if (png.empty() || avformat_alloc_output_context2(&w.fmt, nullptr, "avi", nullptr) < 0 || !w.fmt) return {};
    w.vs = avformat_new_stream(w.fmt, nullptr);
    if (!w.vs) return {};
    w.vs->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    w.vs->codecpar->codec_id = AV_CODEC_ID_PNG;
    w.vs->codecpar->width = static_cast<int>(width);
    w.vs->codecpar->height = static_cast<int>(height);
    w.vs->time_base = AVRational{1, 25};
    if (!w.OpenOutput() || avformat_write_header(w.fmt, nullptr) < 0) return {};
    w.pkt = av_packet_alloc();
    for (uint32_t i = 0; i < frames; ++i) {
        // Allocated again on each pass, because av_interleaved_write_frame takes the packet's
        // contents and leaves it blank.
        if (av_new_packet(w.pkt, static_cast<int>(png.size())) < 0) return {};
        std::memcpy(w.pkt->data, png.data(), png.size());
        w.pkt->pts = w.pkt->dts = i;
        w.pkt->duration = 1;
        w.pkt->flags |= AV_PKT_FLAG_KEY;
        w.pkt->stream_index = w.vs->index;
        av_packet_rescale_ts(w.pkt, AVRational{1, 25}, w.vs->time_base);
        if (av_interleaved_write_frame(w.fmt, w.pkt) < 0) return {};
    }
    if (av_write_trailer(w.fmt) < 0) return {};
    return w.CloseOutput();
}

const std::vector<uint8_t>& GxLongTestMovie()
{
    // Built once on first use and kept for the rest of the process. It has 350 frames of 64×48 at
    // 25 fps, and the colour changes every 25 frames. Ten colours cycle, so seconds 10 to 13
    // repeat the first four.
    static const std::vector<uint8_t> bytes = [] {
        const std::vector<uint32_t> colors = GxMovieTestColors();
        GxMovieSpec spec{64, 48, 25, {}, false};
        for (size_t i = 0; i < 14 * 25; ++i) spec.colors.push_back(colors[(i / 25) % colors.size()]);
        return GxWriteTestMovie(spec);
    }();
    return bytes;
}

namespace {
// Returns the same 1000 on every call.
uint64_t FrozenClock() { return 1000; }
}  // namespace

// The clock is installed for the object's lifetime, and the destructor hands nullptr to
// GxSoundSetClock.
GxFrozenSoundClock::GxFrozenSoundClock() { GxSoundSetClock(FrozenClock); }

GxFrozenSoundClock::~GxFrozenSoundClock() { GxSoundSetClock(nullptr); }
