#pragma once

#include <memory>
#include <string>

namespace spreadsheet::cfb {
class CompoundFile;
}
namespace spreadsheet::crypto {
class BiffCipher;
}

namespace spreadsheet::xls {

// What holds a loaded .xls file's workbook stream, and how a save rebuilds the file around a
// new stream: the compound file with every other stream and storage kept as it was read, or
// nothing for a file that is a bare workbook stream. A stream that was encrypted is encrypted
// again with the same key before it reaches the container, so a save never writes it in clear.
class XlsContainer {
  public:
    // A file that is the workbook stream itself.
    static XlsContainer BareStream();
    // A compound file whose root stream `streamName` holds the workbook; the save replaces that
    // stream and keeps the rest of `file`.
    static XlsContainer CompoundFile(std::shared_ptr<const cfb::CompoundFile> file,
                                     std::string streamName);

    void EncryptWith(std::shared_ptr<const crypto::BiffCipher> cipher);

    // The new file's bytes around `workbookStream`.
    std::string Rebuild(std::string workbookStream) const;

  private:
    std::shared_ptr<const cfb::CompoundFile> file_;  // null for a bare stream
    std::string streamName_;
    std::shared_ptr<const crypto::BiffCipher> cipher_;  // null when not encrypted
};

}  // namespace spreadsheet::xls
