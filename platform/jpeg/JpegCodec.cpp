#include "JpegCodec.h"

#include "TBitmap32.h"
#include "TDecodeBudget.h"
#include "TDecodeReservation.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// What the library may allocate in one call (coefficient buffers of large progressive files).
constexpr long JPEG_MAX_MEMORY = 1536L * 1024 * 1024;
// 32 x 32 pixels a bit, and a few megapixels of slack for tiny files.
constexpr int64_t JPEG_MAX_PIXELS_PER_BYTE = 8192;
constexpr int64_t JPEG_MAX_PIXELS_PER_BYTE_ARITH = 65536;
constexpr int64_t JPEG_SIZE_SLACK_PIXELS = int64_t(1) << 22;
// Bytes read from a file at a time.
constexpr size_t JPEG_FILE_BUFFER = 256 * 1024;
constexpr size_t JPEG_FILE_MIN_BUFFER = 4096;
// Tables, input buffer and the other small state of one decoder.
constexpr int64_t JPEG_FIXED_MEMORY = int64_t(1) << 20;
// Bytes a file may hold besides its picture's data (metadata, previews, a clip a camera appends),
// and what is read before the frame header at most: a file of zeros behind a JPEG signature is
// given up there instead of being read to its end in search of a marker.
constexpr uint64_t JPEG_FILE_SLACK_BYTES = uint64_t(64) << 20;
// Compressed data beyond this many bytes a pixel (of every component) is no JPEG's.
constexpr uint64_t JPEG_MAX_FILE_BYTES_PER_SAMPLE = 2;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Data that ends, or a scan that stops, before the picture is complete becomes fatal (libjpeg
// would pad the rest with grey). Other warnings, such as stray bytes before a marker, are counted
// and dropped, as such files still decode whole. Nothing is printed.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)
        ErrorExit(cinfo);
    cinfo->err->num_warnings++;
}

void OutputMessage(j_common_ptr) {}

// Called by libjpeg between rows (and between the input rows of a multi-scan file): once decodes
// are abandoned the decode ends here, as on a fatal error.
void CheckAbandoned(j_common_ptr cinfo)
{
    if (!TDecodeBudget::Shared().Abandoned())
        return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", DECODE_ABANDONED_ERROR);
    longjmp(err->jump, 1);
}

void InitErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
    err.message[0] = 0;
}

// All decoder state lives here, in memory owned by the C++ caller, so the C-style functions
// below that call setjmp own nothing that needs a destructor.
struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    bool created;
    bool cmyk;
    bool multipleScans;
};

// Reads a file in pieces for libjpeg, so a file is never held whole. The buffer belongs to the
// C++ caller; a read error or the end of the file before the picture ends is libjpeg's
// "premature end" warning, which EmitMessage makes fatal.
struct FileSource {
    jpeg_source_mgr pub;
    int fd;
    JOCTET* buffer;
    size_t capacity;
    // Bytes read so far and the most this file's picture may take; beyond it the read fails.
    uint64_t readBytes;
    uint64_t maxBytes;
};

// Ends the decode from inside libjpeg with a message of ours, as a fatal error does.
void FailFromSource(j_decompress_ptr cinfo, const char* message)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", message);
    longjmp(err->jump, 1);
}

void SourceInit(j_decompress_ptr) {}
void SourceTerm(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    // Every read looks at the abandon switch, so a shutdown never waits for a long file.
    if (TDecodeBudget::Shared().Abandoned())
        FailFromSource(cinfo, DECODE_ABANDONED_ERROR);
    if (src->readBytes >= src->maxBytes)
        FailFromSource(cinfo, "The file is far larger than the picture its header declares");
    ssize_t n;
    do
        n = ::read(src->fd, src->buffer, src->capacity);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        src->readBytes += uint64_t(n);
    if (n < 0) {
        // The system's reason, not libjpeg's "premature end": the file is not short, its read failed.
        char message[JMSG_LENGTH_MAX];
        std::snprintf(message, sizeof message, "File read error: %s", std::strerror(errno));
        FailFromSource(cinfo, message);
    }
    if (n <= 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0)
        return;
    size_t left = size_t(count);
    if (left > src->pub.bytes_in_buffer) {
        // Past the buffer: seek over the rest instead of reading it (large metadata segments).
        left -= src->pub.bytes_in_buffer;
        src->pub.bytes_in_buffer = 0;
        if (::lseek(src->fd, off_t(left), SEEK_CUR) >= 0)
            return;
        while (left > 0) {
            SourceFill(cinfo);
            const size_t k = left < src->pub.bytes_in_buffer ? left : src->pub.bytes_in_buffer;
            src->pub.next_input_byte += k;
            src->pub.bytes_in_buffer -= k;
            left -= k;
        }
        return;
    }
    src->pub.next_input_byte += left;
    src->pub.bytes_in_buffer -= left;
}

// Creates the decoder and reads the headers up to the first scan, from data[0..size) or, when
// source is given, from that file source. 0 on error.
int ReadHeader(DecodeState* s, const uint8_t* data, size_t size, jpeg_source_mgr* source)
{
    if (setjmp(s->err.jump))
        return 0;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->cinfo.mem->max_memory_to_use = JPEG_MAX_MEMORY;
    if (source)
        s->cinfo.src = source;
    else
        jpeg_mem_src(&s->cinfo, data, (unsigned long)size);
    jpeg_read_header(&s->cinfo, TRUE);
    s->multipleScans = jpeg_has_multiple_scans(&s->cinfo) != 0;
    return 1;
}

// Output format and scale; the output size is in cinfo.output_width/height afterwards. 0 on error.
int PlanOutput(DecodeState* s, int scaleDenom, int fast)
{
    if (setjmp(s->err.jump))
        return 0;
    s->cmyk = s->cinfo.jpeg_color_space == JCS_CMYK || s->cinfo.jpeg_color_space == JCS_YCCK;
    s->cinfo.out_color_space = s->cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    s->cinfo.scale_num = 1;
    s->cinfo.scale_denom = (unsigned)scaleDenom;
    if (fast) {
        s->cinfo.dct_method = JDCT_IFAST;
        s->cinfo.do_fancy_upsampling = FALSE;
        s->cinfo.do_block_smoothing = FALSE;
    }
    jpeg_calc_output_dimensions(&s->cinfo);
    return 1;
}

// Takes the decoder's working memory (at most maxMemory) and starts the decode. 0 on error.
int BeginDecode(DecodeState* s, long maxMemory)
{
    if (setjmp(s->err.jump))
        return 0;
    s->cinfo.mem->max_memory_to_use = maxMemory;
    s->progress.progress_monitor = CheckAbandoned;
    s->cinfo.progress = &s->progress;
    jpeg_start_decompress(&s->cinfo);
    return 1;
}

// Reads the next rows (as many as libjpeg gives at once) into the given row pointers. 0 on error.
int ReadSomeRows(DecodeState* s, JSAMPROW* rows, unsigned height)
{
    if (setjmp(s->err.jump))
        return 0;
    const unsigned done = s->cinfo.output_scanline;
    if (jpeg_read_scanlines(&s->cinfo, rows + done, height - done) == 0) {
        std::snprintf(s->err.message, sizeof s->err.message, "JPEG data ended early");
        return 0;
    }
    return 1;
}

// Ends the decode after the last row. 0 on error.
int FinishDecode(DecodeState* s)
{
    if (setjmp(s->err.jump))
        return 0;
    jpeg_finish_decompress(&s->cinfo);
    return 1;
}

class DecodeSession {
public:
    DecodeSession()
    {
        std::memset(&s, 0, sizeof s);
        InitErrors(s.err);
        s.cinfo.err = &s.err.pub;
    }
    ~DecodeSession()
    {
        if (s.created)
            jpeg_destroy_decompress(&s.cinfo);
    }
    DecodeSession(const DecodeSession&) = delete;
    DecodeSession& operator=(const DecodeSession&) = delete;
    DecodeState s;
};

// An open JPEG file with libjpeg's source over it; the file closes with this object.
class FileInput {
public:
    explicit FileInput(const std::string& path)
    {
        std::memset(&src_, 0, sizeof src_);
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = std::string("Cannot open file: ") + std::strerror(errno);
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            error_ = "Not a regular file";
            return;
        }
        size_ = int64_t(st.st_size);
        // A small file is read in one piece into a buffer of its size: a thumbnail's worth of
        // decode is not spent mapping and clearing the largest buffer. Left uninitialised, as
        // every byte is read before libjpeg sees it.
        const size_t capacity =
            std::clamp<size_t>(size_t(std::max<int64_t>(size_, 0)) + 1, JPEG_FILE_MIN_BUFFER, JPEG_FILE_BUFFER);
        buffer_.reset(new JOCTET[capacity]);
        src_.pub.init_source = SourceInit;
        src_.pub.fill_input_buffer = SourceFill;
        src_.pub.skip_input_data = SourceSkip;
        src_.pub.resync_to_restart = jpeg_resync_to_restart;
        src_.pub.term_source = SourceTerm;
        src_.fd = fd_;
        src_.buffer = buffer_.get();
        src_.capacity = capacity;
        src_.readBytes = 0;
        src_.maxBytes = JPEG_FILE_SLACK_BYTES;
    }
    ~FileInput()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;
    // Empty when the file is open and regular.
    const std::string& Error() const { return error_; }
    int64_t Size() const { return size_; }
    jpeg_source_mgr* Source() { return &src_.pub; }

private:
    int fd_ = -1;
    int64_t size_ = 0;
    std::string error_;
    std::unique_ptr<JOCTET[]> buffer_;
    FileSource src_;
};

// Huffman coding spends at least one bit on every block of a scan, and one block stands for at
// most 32 x 32 pixels: a header claiming more than the data can hold is damage, refused before
// the picture's memory is taken. Arithmetic coding has no such floor (and reads a marker in the
// middle of the data as zeros, without a warning), so it gets a looser bound.
bool SizeFitsData(DecodeState& s, size_t size)
{
    const int64_t pixels = int64_t(s.cinfo.image_width) * s.cinfo.image_height;
    if (pixels > JPEG_MAX_INPUT_PIXELS) {
        std::snprintf(s.err.message, sizeof s.err.message, "JPEG too large: %u x %u", s.cinfo.image_width,
                      s.cinfo.image_height);
        return false;
    }
    const int64_t perByte = s.cinfo.arith_code ? JPEG_MAX_PIXELS_PER_BYTE_ARITH : JPEG_MAX_PIXELS_PER_BYTE;
    if (pixels > int64_t(size) * perByte + JPEG_SIZE_SLACK_PIXELS) {
        std::snprintf(s.err.message, sizeof s.err.message, "JPEG data too short for %u x %u", s.cinfo.image_width,
                      s.cinfo.image_height);
        return false;
    }
    return true;
}

// What libjpeg will take for this decode: the whole picture's coefficients when it has several
// scans (progressive files, whatever the output scale), and the row buffers of every component.
int64_t LibraryMemory(const DecodeState& s)
{
    int64_t coefficients = 0;
    int64_t rows = 0;
    const jpeg_decompress_struct& c = s.cinfo;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& comp = c.comp_info[i];
        const int64_t h = std::max(comp.h_samp_factor, 1), v = std::max(comp.v_samp_factor, 1);
        const int64_t wBlocks = (int64_t(comp.width_in_blocks) + h - 1) / h * h;
        const int64_t hBlocks = (int64_t(comp.height_in_blocks) + v - 1) / v * v;
        coefficients += wBlocks * hBlocks * int64_t(sizeof(JBLOCK));
        rows += wBlocks * 8 * v * 8 * 3;
    }
    return (s.multipleScans ? coefficients : 0) + rows + int64_t(c.output_width) * 4 * 16 + JPEG_FIXED_MEMORY;
}

// CMYK rows (as written by Adobe: inverted, so 255 is no ink) to BGRA, in place.
void CmykToBgra(uint8_t* row, unsigned width, bool inverted)
{
    for (unsigned x = 0; x < width; ++x) {
        uint8_t* p = row + size_t(x) * 4;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const uint8_t r = uint8_t((c * k + 127) / 255);
        const uint8_t g = uint8_t((m * k + 127) / 255);
        const uint8_t b = uint8_t((y * k + 127) / 255);
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 255;
    }
}

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    bool created;
    unsigned char* buffer;
    unsigned long size;
};

int RunEncode(EncodeState* s, JSAMPROW* rows, int width, int height, int quality)
{
    if (setjmp(s->err.jump))
        return 0;
    jpeg_create_compress(&s->cinfo);
    s->created = true;
    jpeg_mem_dest(&s->cinfo, &s->buffer, &s->size);
    s->cinfo.image_width = (JDIMENSION)width;
    s->cinfo.image_height = (JDIMENSION)height;
    s->cinfo.input_components = 4;
    s->cinfo.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, quality, TRUE);
    jpeg_start_compress(&s->cinfo, TRUE);
    while (s->cinfo.next_scanline < s->cinfo.image_height)
        jpeg_write_scanlines(&s->cinfo, rows + s->cinfo.next_scanline, s->cinfo.image_height - s->cinfo.next_scanline);
    jpeg_finish_compress(&s->cinfo);
    return 1;
}

} // namespace

namespace {

bool ReadInfo(const uint8_t* data, size_t size, jpeg_source_mgr* source, TJpegInfo& info, std::string& error)
{
    DecodeSession session;
    if (!ReadHeader(&session.s, data, size, source)) {
        error = session.s.err.message;
        return false;
    }
    info.Width = int(session.s.cinfo.image_width);
    info.Height = int(session.s.cinfo.image_height);
    info.Components = session.s.cinfo.num_components;
    info.Progressive = session.s.cinfo.progressive_mode != 0;
    return true;
}

// A file far larger than any coding of the picture its header declares is refused before its data
// is read (it would be read to its end looking for markers); a smaller one may be read up to that
// size and no further.
bool FileFitsPicture(DecodeState& s, jpeg_source_mgr* source, size_t size)
{
    if (!source)
        return true;
    const uint64_t samples = uint64_t(s.cinfo.image_width) * s.cinfo.image_height * uint64_t(std::max(s.cinfo.num_components, 1));
    const uint64_t most = JPEG_FILE_SLACK_BYTES + samples * JPEG_MAX_FILE_BYTES_PER_SAMPLE;
    if (uint64_t(size) > most) {
        std::snprintf(s.err.message, sizeof s.err.message,
                      "The file is far larger than its %u x %u picture", s.cinfo.image_width, s.cinfo.image_height);
        return false;
    }
    reinterpret_cast<FileSource*>(source)->maxBytes = most;
    return true;
}

// The decode from memory or (with source) from a file of `size` bytes.
bool ScaleOk(int denom) { return denom == 1 || denom == 2 || denom == 4 || denom == 8; }

bool Decode(const uint8_t* data, size_t size, jpeg_source_mgr* source, const TJpegDecodeOptions& options,
            TBitmap32& out, std::string& error, TDecodeReservation* keep)
{
    DecodeSession session;
    DecodeState& s = session.s;
    if (!ReadHeader(&s, data, size, source) || !FileFitsPicture(s, source, size) || !SizeFitsData(s, size)) {
        error = s.err.message;
        out.SetSize(0, 0);
        return false;
    }
    const int scale = options.ChooseScale
                          ? options.ChooseScale(int(s.cinfo.image_width), int(s.cinfo.image_height))
                          : options.ScaleDenom;
    if (!ScaleOk(scale)) {
        error = "Unsupported JPEG scale";
        out.SetSize(0, 0);
        return false;
    }
    if (!PlanOutput(&s, scale, options.Fast ? 1 : 0)) {
        error = s.err.message;
        out.SetSize(0, 0);
        return false;
    }
    const unsigned w = s.cinfo.output_width, h = s.cinfo.output_height;
    if (w == 0 || h == 0 || int64_t(w) * h > JPEG_MAX_OUTPUT_PIXELS || s.cinfo.output_components != 4) {
        error = "Unsupported JPEG size or colour layout";
        out.SetSize(0, 0);
        return false;
    }
    // The picture and libjpeg's own memory come from the shared budget; libjpeg is held to its
    // share (beyond it, it fails instead of allocating).
    const int64_t library = LibraryMemory(s);
    const int64_t picture = int64_t(w) * h * 4;
    TDecodeReservation memory(picture + library);
    if (!memory.Held() || library > JPEG_MAX_MEMORY) {
        error = TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR
                                                    : "Picture too large for the decode memory budget";
        out.SetSize(0, 0);
        return false;
    }
    if (!BeginDecode(&s, long(library))) {
        error = s.err.message;
        out.SetSize(0, 0);
        return false;
    }
    // libjpeg writes every row before the picture is handed out (a failure empties it).
    out.SetSizeForOverwrite(int(w), int(h));
    std::vector<JSAMPROW> rows(h);
    for (unsigned y = 0; y < h; ++y)
        rows[y] = reinterpret_cast<JSAMPROW>(out.ScanLine(int(y)));
    const bool inverted = s.cinfo.saw_Adobe_marker != 0;
    // A failure after rows were reported is told before the picture goes.
    bool reported = false;
    auto fail = [&] {
        if (reported)
            options.RowsDone(-1);
        error = s.err.message;
        out.SetSize(0, 0);
        return false;
    };
    while (s.cinfo.output_scanline < h) {
        const unsigned first = s.cinfo.output_scanline;
        if (!ReadSomeRows(&s, rows.data(), h))
            return fail();
        if (s.cmyk)
            for (unsigned y = first; y < s.cinfo.output_scanline; ++y)
                CmykToBgra(rows[y], w, inverted);
        if (options.RowsDone) {
            reported = true;
            options.RowsDone(int(s.cinfo.output_scanline));
        }
    }
    if (!FinishDecode(&s))
        return fail();
    if (keep) {
        // libjpeg gave its working memory back when the decode finished; the caller keeps only
        // the picture's share.
        memory.ShrinkTo(picture);
        *keep = std::move(memory);
    }
    return true;
}

} // namespace

namespace {

// Ok, or the library's (or the system's) message as the error's.
TStatus Status(bool ok, const std::string& error, const char* fallback)
{
    if (ok)
        return {};
    return TError{QString::fromStdString(error.empty() ? std::string(fallback) : error), {}, {}};
}

} // namespace

TStatus JpegReadInfo(const uint8_t* Data, size_t Size, TJpegInfo& Info)
{
    Info = TJpegInfo{};
    if (!Data || Size < 4)
        return Status(false, "Not a JPEG file", "");
    std::string error;
    const bool ok = ReadInfo(Data, Size, nullptr, Info, error);
    return Status(ok, error, "JPEG header damaged");
}

TStatus JpegReadInfoFile(const std::string& Path, TJpegInfo& Info)
{
    Info = TJpegInfo{};
    FileInput file(Path);
    if (!file.Error().empty())
        return Status(false, file.Error(), "");
    std::string error;
    const bool ok = ReadInfo(nullptr, size_t(file.Size()), file.Source(), Info, error);
    return Status(ok, error, "JPEG header damaged");
}

TStatus JpegDecode(const uint8_t* Data, size_t Size, const TJpegDecodeOptions& Options, TBitmap32& Out,
                   TDecodeReservation* Keep)
{
    if (!Options.ChooseScale && !ScaleOk(Options.ScaleDenom)) {
        Out.SetSize(0, 0);
        return Status(false, "Unsupported JPEG scale", "");
    }
    if (!Data || Size < 4) {
        Out.SetSize(0, 0);
        return Status(false, "Not a JPEG file", "");
    }
    std::string error;
    const bool ok = Decode(Data, Size, nullptr, Options, Out, error, Keep);
    return Status(ok, error, "JPEG data damaged");
}

TStatus JpegReadWholeFile(const std::string& Path, std::vector<uint8_t>& Data, int64_t MaxBytes)
{
    Data.clear();
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Status(false, std::string("Cannot open file: ") + std::strerror(errno), "");
    std::string error;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        error = "Not a regular file";
    else if (st.st_size > MaxBytes) {
        error = "File too large";
        ok = false;
    }
    if (ok) {
        Data.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < Data.size()) {
            const ssize_t n = ::read(fd, Data.data() + done, Data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n < 0) {
                    error = std::string("File read error: ") + std::strerror(errno);
                    ok = false;
                }
                break;
            }
            done += size_t(n);
        }
        Data.resize(done);
    }
    ::close(fd);
    if (!ok)
        Data.clear();
    return Status(ok, error, "File read error");
}

TStatus JpegDecodeFile(const std::string& Path, const TJpegDecodeOptions& Options, TBitmap32& Out,
                       TDecodeReservation* Keep)
{
    if (!Options.ChooseScale && !ScaleOk(Options.ScaleDenom)) {
        Out.SetSize(0, 0);
        return Status(false, "Unsupported JPEG scale", "");
    }
    FileInput file(Path);
    if (!file.Error().empty()) {
        Out.SetSize(0, 0);
        return Status(false, file.Error(), "");
    }
    std::string error;
    const bool ok = Decode(nullptr, size_t(file.Size()), file.Source(), Options, Out, error, Keep);
    return Status(ok, error, "JPEG data damaged");
}

TStatus JpegEncode(const TBitmap32& Bitmap, int Quality, std::vector<uint8_t>& Out)
{
    Out.clear();
    if (Bitmap.Empty())
        return Status(false, "Empty bitmap", "");
    if (Quality < 1)
        Quality = 1;
    if (Quality > 100)
        Quality = 100;
    const int h = Bitmap.Height();
    std::vector<JSAMPROW> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(Bitmap.ScanLine(y)));
    EncodeState s;
    std::memset(&s, 0, sizeof s);
    InitErrors(s.err);
    s.cinfo.err = &s.err.pub;
    const int ok = RunEncode(&s, rows.data(), Bitmap.Width(), h, Quality);
    std::string error;
    if (ok && s.buffer)
        Out.assign(s.buffer, s.buffer + s.size);
    else
        error = s.err.message;
    if (s.created)
        jpeg_destroy_compress(&s.cinfo);
    std::free(s.buffer);
    return Status(ok && !Out.empty(), error, "JPEG encoding failed");
}
