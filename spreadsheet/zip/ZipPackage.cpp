#include "spreadsheet/zip/ZipPackage.h"

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <memory>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/zip/ZipCopy.h"
#include "util/Ascii.h"
#include "util/Env.h"
#include "util/Tr.h"

namespace spreadsheet::zip {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::uint64_t kInitialPartRoom = 16 * 1024 * 1024;
// igzip's state is 150 KB; below this a part inflates through libzip as fast.
constexpr std::uint64_t kIgzipFromBytes = 1024 * 1024;

std::string ArchiveErrorText(zip_t* archive) {
    return zip_error_strerror(zip_get_error(archive));
}

struct SourceCloser {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

}  // namespace

// libzip's reads of an archive kept in a file: at an offset, as the archive is used.
struct ZipPackage::FileSource {
    util::RandomAccessFile* file = nullptr;
    std::uint64_t offset = 0;
    zip_error_t error;

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        auto& self = *static_cast<FileSource*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                self.offset = 0;
                return 0;
            case ZIP_SOURCE_READ:
                try {
                    const std::size_t n = self.file->ReadAt(self.offset, static_cast<char*>(data),
                                                            static_cast<std::size_t>(length));
                    self.offset += n;
                    return static_cast<zip_int64_t>(n);
                } catch (const util::IoError&) {
                    zip_error_set(&self.error, ZIP_ER_READ, EIO);
                    return -1;
                }
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = self.file->Size();
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self.error, data, length);
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t to = zip_source_seek_compute_offset(
                    self.offset, self.file->Size(), data, length, &self.error);
                if (to < 0)
                    return -1;
                self.offset = static_cast<std::uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(self.offset);
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                    ZIP_SOURCE_SUPPORTS, -1);
            default:
                zip_error_set(&self.error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

ZipPackage::ZipPackage(std::string label, std::string bytes)
    : label_(std::move(label)), bytes_(std::move(bytes)) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
    OpenArchive(source, &error);
}

ZipPackage::ZipPackage(std::string label, std::unique_ptr<util::RandomAccessFile> file)
    : label_(std::move(label)),
      file_(std::move(file)),
      fileSource_(std::make_unique<FileSource>()) {
    fileSource_->file = file_.get();
    zip_error_init(&fileSource_->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_function_create(&FileSource::Callback, fileSource_.get(), &error);
    OpenArchive(source, &error);
}

const std::string& ZipPackage::bytes() const {
    if (file_ && bytes_.size() != file_->Size()) {
        std::string whole(static_cast<std::size_t>(file_->Size()), '\0');
        std::size_t n = 0;
        try {
            n = file_->ReadAt(0, whole.data(), whole.size());
        } catch (const util::IoError& e) {
            throw SpreadsheetError(util::Tr("xlsx", "%1: %2").Arg(label_).Arg(e.what()));
        }
        if (n != whole.size())
            throw SpreadsheetError(
                util::Tr("xlsx", "%1: the file became shorter while it was open").Arg(label_));
        bytes_ = std::move(whole);
    }
    return bytes_;
}

void ZipPackage::OpenArchive(zip_source_t* source, zip_error_t* openError) {
    zip_error_t& error = *openError;
    if (!source) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        Fail("cannot read the zip container: " + text);
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_) {
        zip_source_free(source);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        Fail("not a readable zip package (" + text + ")");
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > kMaxEntries) {
        Fail("the zip package has too many entries");
    }
    std::uint64_t total = 0;
    entries_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            Fail("damaged zip directory (" + ArchiveErrorText(archive_) + ")");
        }
        if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
            Fail("damaged zip directory entry");
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            Fail(std::string("the zip entry ") + st.name + " is encrypted");
        }
        total += st.size;
        if (st.size > kMaxTotalUncompressedBytes || total > kMaxTotalUncompressedBytes) {
            Fail("the zip package decompresses to more than " +
                 std::to_string(kMaxTotalUncompressedBytes >> 20) + " MiB (a zip bomb?); refused");
        }
        entries_.push_back({st.name, st.size});
    }
}

ZipPackage::~ZipPackage() {
    if (archive_)
        zip_discard(archive_);
    if (fileSource_)
        zip_error_fini(&fileSource_->error);
}

void ZipPackage::Fail(const std::string& reason) const {
    if (archive_) {
        zip_discard(const_cast<ZipPackage*>(this)->archive_);
        const_cast<ZipPackage*>(this)->archive_ = nullptr;
    }
    throw SpreadsheetError(util::Tr("xlsx", "%1: %2").Arg(label_).Arg(reason));
}

std::optional<std::string> ZipPackage::Find(std::string_view partName) const {
    while (!partName.empty() && partName.front() == '/')
        partName.remove_prefix(1);
    for (const Entry& e : entries_)
        if (e.name == partName)
            return e.name;
    for (const Entry& e : entries_)
        if (util::EqualsIgnoringAsciiCase(e.name, partName))
            return e.name;
    return std::nullopt;
}

const ZipPackage::Entry& ZipPackage::EntryOf(const std::string& name) const {
    return *std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.name == name; });
}

std::optional<std::uint64_t> ZipPackage::DeclaredSize(std::string_view partName) const {
    const auto name = Find(partName);
    if (!name)
        return std::nullopt;
    return EntryOf(*name).size;
}

// A deflated entry's state: its raw data as libzip hands it over, igzip's inflate (several
// times zlib's speed on sheet markup) and the checksum the directory gives. isal_inflate_init
// sets the whole state, so it is not zeroed first.
struct ZipPackage::EntryStream::Inflater {
    inflate_state state;
    std::uint32_t expectedCrc = 0;
    std::unique_ptr<std::uint8_t[]> input =
        std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk);
    bool inputEnded = false;
    bool finished = false;
};

std::unique_ptr<ZipPackage::EntryStream> ZipPackage::OpenStream(std::string_view partName) const {
    const auto name = Find(partName);
    if (!name)
        throw SpreadsheetError(
            util::Tr("xlsx", "%1: the package has no part %2").Arg(label_).Arg(partName));
    const zip_int64_t index = zip_name_locate(archive_, name->c_str(), 0);
    if (index < 0)
        throw SpreadsheetError(util::Tr("xlsx", "%1: cannot find %2").Arg(label_).Arg(*name));
    zip_stat_t st;
    zip_stat_init(&st);
    std::unique_ptr<EntryStream::Inflater> inflater;
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE &&
        (st.valid & ZIP_STAT_CRC) && (st.valid & ZIP_STAT_SIZE) && st.size >= kIgzipFromBytes) {
        inflater = std::make_unique_for_overwrite<EntryStream::Inflater>();
        isal_inflate_init(&inflater->state);
        // Raw deflate data, its checksum kept as a gzip trailer's would be: the zip's own CRC-32.
        inflater->state.crc_flag = ISAL_GZIP_NO_HDR;
        inflater->expectedCrc = st.crc;
    }
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index),
                                       inflater ? ZIP_FL_COMPRESSED : 0);
    if (!file) {
        throw SpreadsheetError(util::Tr("xlsx", "%1: cannot read %2 (%3)")
                                   .Arg(label_)
                                   .Arg(*name)
                                   .Arg(ArchiveErrorText(archive_)));
    }
    return std::unique_ptr<EntryStream>(
        new EntryStream(*this, *name, file, EntryOf(*name).size, std::move(inflater)));
}

ZipPackage::EntryStream::EntryStream(const ZipPackage& package, std::string name, ::zip_file* file,
                                     std::uint64_t declared, std::unique_ptr<Inflater> inflater)
    : package_(package),
      name_(std::move(name)),
      file_(file),
      declared_(declared),
      inflater_(std::move(inflater)) {}

ZipPackage::EntryStream::~EntryStream() {
    zip_fclose(file_);
}

void ZipPackage::EntryStream::Damaged(const std::string& reason) const {
    throw SpreadsheetError(util::Tr("xlsx", "%1: damaged zip entry %2 (%3)")
                               .Arg(package_.label_)
                               .Arg(name_)
                               .Arg(reason));
}

bool ZipPackage::EntryStream::Counted(std::uint64_t n) {
    done_ += n;
    // Never more than the directory declared: the total cap was checked against those sizes.
    if (done_ > declared_) {
        throw SpreadsheetError(
            util::Tr("xlsx",
                     "%1: the zip entry %2 decompresses to more than its declared size; refused")
                .Arg(package_.label_)
                .Arg(name_));
    }
    if (n > 0)
        return true;
    if (done_ != declared_) {
        throw SpreadsheetError(util::Tr("xlsx", "%1: the zip entry %2 is shorter than declared")
                                   .Arg(package_.label_)
                                   .Arg(name_));
    }
    return false;
}

bool ZipPackage::EntryStream::Inflate(std::string& out, std::size_t size) {
    Inflater& in = *inflater_;
    inflate_state& state = in.state;
    const std::size_t start = out.size();
    out.resize(start + size);
    std::size_t produced = 0;
    while (produced < size && !in.finished) {
        if (state.avail_in == 0 && !in.inputEnded) {
            const zip_int64_t n = zip_fread(file_, in.input.get(), kReadChunk);
            if (n < 0) {
                out.resize(start);
                Damaged(zip_error_strerror(zip_file_get_error(file_)));
            }
            in.inputEnded = n == 0;
            state.next_in = in.input.get();
            state.avail_in = static_cast<std::uint32_t>(n);
        }
        const auto room = static_cast<std::uint32_t>(
            std::min<std::size_t>(size - produced, std::numeric_limits<std::uint32_t>::max()));
        state.next_out = reinterpret_cast<std::uint8_t*>(out.data() + start + produced);
        state.avail_out = room;
        if (isal_inflate(&state) < 0) {
            out.resize(start);
            Damaged("invalid deflate data");
        }
        produced += room - state.avail_out;
        // The data ends with its last block, or, as libzip takes it too, with the stored data
        // (a writer that never marked a last block): the size and checksum then say whether
        // the text came whole.
        in.finished = state.block_state == ISAL_BLOCK_FINISH ||
                      (in.inputEnded && state.avail_in == 0 && state.avail_out != 0);
    }
    out.resize(start + produced);
    if (Counted(produced))
        return true;
    if (state.crc != in.expectedCrc)
        Damaged("CRC error");
    return false;
}

bool ZipPackage::EntryStream::ReadMore(std::string& out, std::size_t size) {
    if (inflater_)
        return Inflate(out, size);
    const std::size_t start = out.size();
    out.resize(start + size);
    const zip_int64_t n = zip_fread(file_, out.data() + start, size);
    if (n < 0) {
        out.resize(start);
        Damaged(zip_error_strerror(zip_file_get_error(file_)));
    }
    out.resize(start + static_cast<std::size_t>(n));
    return Counted(static_cast<std::uint64_t>(n));
}

std::string ZipPackage::Read(std::string_view partName) const {
    const auto stream = OpenStream(partName);
    // The declared size is the file's word, not a fact: room for it is taken only up to a
    // first piece, and the text grows from there as the data really comes.
    std::string out;
    out.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(stream->declaredSize(), kInitialPartRoom)));
    while (stream->ReadMore(out, kReadChunk)) {
    }
    return out;
}

std::string ZipPackage::Rewrite(const PackageChanges& changes) const {
    if (auto direct = RewriteByCopying(bytes(), changes))
        return std::move(*direct);
    return RewriteWithLibzip(changes);
}

std::string ZipPackage::RewriteWithLibzip(const PackageChanges& changes) const {
    zip_error_t error;
    zip_error_init(&error);
    // The writer works on its own copy of the old archive and leaves the result in it.
    // libzip takes this copy over (it frees the old buffer when it commits the new archive).
    const std::string& original = bytes();
    void* copy = std::malloc(original.size() ? original.size() : 1);
    if (!copy)
        throw SpreadsheetError(util::Tr("xlsx", "%1: out of memory for the save").Arg(label_));
    std::memcpy(copy, original.data(), original.size());
    std::unique_ptr<zip_source_t, SourceCloser> buffer(
        zip_source_buffer_create(copy, original.size(), 1, &error));
    if (!buffer)
        std::free(copy);
    if (!buffer) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw SpreadsheetError(
            util::Tr("xlsx", "%1: cannot prepare the save (%2)").Arg(label_).Arg(text));
    }
    zip_t* archive = zip_open_from_source(buffer.get(), 0, &error);
    if (!archive) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw SpreadsheetError(
            util::Tr("xlsx", "%1: cannot prepare the save (%2)").Arg(label_).Arg(text));
    }
    zip_error_fini(&error);
    zip_source_keep(buffer.get());  // the archive releases it on close; we still read it

    auto fail = [&](const std::string& what) {
        const std::string text = ArchiveErrorText(archive);
        zip_discard(archive);
        throw SpreadsheetError(
            util::Tr("xlsx", "%1: cannot save (%2: %3)").Arg(label_).Arg(what).Arg(text));
    };
    // libzip compresses what it is given itself: a part compressed already goes back to its
    // text, held until the archive is written.
    std::list<std::string> texts;
    for (const auto& [partName, contents] : changes) {
        const std::string* data = nullptr;
        if (contents) {
            if (const auto* deflated = std::get_if<DeflatedPart>(&*contents))
                data = &texts.emplace_back(InflatePart(*deflated));
            else
                data = &std::get<std::string>(*contents);
        }
        const auto existing = Find(partName);
        zip_int64_t index = -1;
        if (existing)
            index = zip_name_locate(archive, existing->c_str(), 0);
        if (!data) {
            if (index >= 0 && zip_delete(archive, static_cast<zip_uint64_t>(index)) != 0) {
                fail("removing " + partName);
            }
            continue;
        }
        zip_source_t* content = zip_source_buffer(archive, data->data(), data->size(), 0);
        if (!content)
            fail("adding " + partName);
        if (index >= 0) {
            if (zip_file_replace(archive, static_cast<zip_uint64_t>(index), content, 0) != 0) {
                zip_source_free(content);
                fail("replacing " + partName);
            }
        } else {
            index = zip_file_add(archive, partName.c_str(), content, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(content);
                fail("adding " + partName);
            }
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     kPartDeflateLevel) != 0) {
            fail("compressing " + partName);
        }
    }
    if (zip_close(archive) != 0)
        fail("writing the archive");

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer.get(), &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        zip_source_open(buffer.get()) != 0) {
        throw SpreadsheetError(
            util::Tr("xlsx", "%1: cannot read back the saved archive").Arg(label_));
    }
    std::string out(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t n = zip_source_read(buffer.get(), out.data(), out.size());
    zip_source_close(buffer.get());
    if (n < 0 || static_cast<std::uint64_t>(n) != st.size) {
        throw SpreadsheetError(
            util::Tr("xlsx", "%1: cannot read back the saved archive").Arg(label_));
    }
    return out;
}

}  // namespace spreadsheet::zip
