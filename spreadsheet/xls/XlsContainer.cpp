#include "spreadsheet/xls/XlsContainer.h"

#include <map>
#include <utility>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/crypto/BiffEncryption.h"

namespace spreadsheet::xls {

XlsContainer XlsContainer::BareStream() {
    return {};
}

XlsContainer XlsContainer::CompoundFile(std::shared_ptr<const cfb::CompoundFile> file,
                                        std::string streamName) {
    XlsContainer container;
    container.file_ = std::move(file);
    container.streamName_ = std::move(streamName);
    return container;
}

void XlsContainer::EncryptWith(std::shared_ptr<const crypto::BiffCipher> cipher) {
    cipher_ = std::move(cipher);
}

std::string XlsContainer::Rebuild(std::string workbookStream) const {
    if (cipher_)
        cipher_->Encrypt(workbookStream);
    if (!file_)
        return workbookStream;
    std::map<std::string, std::string> replaced;
    replaced.emplace(streamName_, std::move(workbookStream));
    return file_->Serialize(std::move(replaced));
}

}  // namespace spreadsheet::xls
