// Running a handler or one factory over bytes in memory: a stream cut out of a container, a picture, an embedded tag.
// Runs within runs give E_FAIL beyond four levels.
#pragma once

#include <memory>

#include "KvMetaData/Handler.h"
#include "lib/Description.h"

namespace KvMetaData {

struct NativeTags;

/// Both read the bytes in place and return the result of `Extract`; E_INVALIDARG for no bytes or a null pointer.
HRESULT ExtractFromMemory(Bytes data, IMetaDataContainer* result, IMetaDataHandler* handler);
HRESULT RunFactoryOnMemory(Bytes data, IMetaDataContainer* result, IMetaDataFactory* factory);

/// A private handler, made on first use.
class CScopedMetaDataHandler {
public:
    IMetaDataHandler* Get();

private:
    std::unique_ptr<IMetaDataHandler> m_handler;
};

/// Describes an elementary stream into a container's own sub-container; E_FAIL unless exactly one stream is found.
/// With a MIME type no detection runs. Replaces the handler's options.
HRESULT ExtractEmbeddedStreamProperties(Bytes data, IMetaDataHandler* handler, const Properties& target, bool thorough,
                                        const char16_t* mimeType);
/// Makes the target's codec facts those of the source.
HRESULT CopyStreamProperties(const Properties& source, const Properties& target);

/// Let the factory of an embedded tag rewrite `tag` from `values`, and mark there what it handled. S_OK when the
/// bytes changed and S_FALSE when not; on failure they stay as they were.
/// The ID3 tag gets all values; any other (its MIME type may be null) keeps its own unless the host changed them, and
/// gains only those that no writer has handled yet (see `CopyUnhandledTags`).
HRESULT UpdateEmbeddedId3Tag(ByteVector& tag, const Properties& values, IMetaDataFactory* factory);
/// `native` tells what the file's own tags held and hold, from which a change by the host shows. `changed` receives,
/// before the factory writes, the tags that the host changed (see `CopyUnhandledTags`).
HRESULT UpdateEmbeddedTag(ByteVector& tag, const Properties& values, IMetaDataFactory* factory,
                          const char16_t* mimeType, const NativeTags* native = nullptr,
                          std::vector<std::u16string_view>* changed = nullptr);

}  // namespace KvMetaData
