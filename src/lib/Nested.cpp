/*
 * Runs a metadata handler or a single factory over bytes in memory, either to describe them or to
 * rewrite a tag embedded in them. Extraction wraps the bytes in a stream and, for an elementary
 * stream, copies a fixed list of codec properties to the caller's container. Updating extracts the
 * tag into a temporary description, merges the new values into it, lets the factory write it to a
 * scratch stream, and carries the handled marks back. Both paths pass through RunNested, whose
 * per-thread counter bounds how deep such runs can go.
 */
#include "lib/Nested.h"

#include <functional>

#include "KvMetaData/KvMetaData.h"
#include "foundation/ComException.h"
#include "lib/Extractor.h"
#include "lib/StagedStream.h"
#include "lib/TagCopy.h"
#include "platform/MemoryStream.h"

namespace KvMetaData {
namespace {

constexpr int kMaxNesting = 4;
// One counter per thread, so that parallel work on other files does not use up this thread's
// levels.
thread_local int nesting = 0;

// What CopyStreamProperties replaces in the target. Properties not listed, such as Duration, keep
// the value that the container gave them.
constexpr AnyProperty kStreamProperties[] = {
    Property::StreamFormat,
    Property::StreamLanguage,
    Property::BitRate,
    Property::SamplingRate,
    Property::NumberOfChannels,
    Property::SampleSize,
    Property::BitDepth,
    Property::GeneralProfileIdc,
    Property::HDR,
    Property::ColorPrimaries,
    Property::TransferCharacteristics,
    Property::MatrixCoeffs,
    Property::FramerateNumerater,
    Property::FramerateDonominator,
    Property::AspectRatio,
    Property::FrameRate,
    Property::Rotation,
    Property::Resolution,
};

/// A picture may hold a tag that holds a picture, and so on.
template <class Work>
HRESULT RunNested(Work work) {
    // Four runs may be open at once, entered with the counter at 0 to 3; a fifth finds 4 and is
    // refused before any work.
    if (nesting >= kMaxNesting) return E_FAIL;
    ++nesting;
    // An exception has to become a result here, or the decrement below would be skipped and the
    // thread would lose a level for good.
    const HRESULT result = CatchAsResult(work);
    --nesting;
    return result;
}

template <class Extractor>
HRESULT RunOnMemory(Bytes data, IMetaDataContainer* result, Extractor* extractor) {
    if (data.empty() || !result || !extractor) return E_INVALIDARG;
    return RunNested([&] { return extractor->Extract(nullptr, MakeRef<CBytesStream>(data).Get(), result); });
}

using TagCopier = std::function<HRESULT(const Properties& source, const Properties& target)>;

HRESULT UpdateTag(ByteVector& tag, const Properties& values, IMetaDataFactory* factory, const char16_t* mimeType,
                  const TagCopier& copyTags) {
    if (!factory) return E_INVALIDARG;
    return RunNested([&] {
        const Description embedded = Description::Create();
        if (mimeType) embedded.Set(Property::MimeType, mimeType);
        // The factory reads and writes this stream, not `tag`, which is assigned only after
        // everything has succeeded.
        const auto stream = MakeRef<CScratchStream>(tag);
        HRESULT result = factory->Extract(nullptr, stream.Get(), &embedded.MetaData());
        if (FAILED(result)) return result;

        // Copying a value is not yet storing it.
        values.Container().SetAccessTracking(false);
        // Exceptions are caught here so that tracking on `values` is switched on again even when
        // the copy fails.
        result = CatchAsResult([&] { return copyTags(values, embedded); });
        values.Container().SetAccessTracking(true);
        // Switched on only now, so that the marks in `embedded` come from the factory's write and
        // not from the extraction or the copy.
        embedded.Container().SetAccessTracking(true);
        if (SUCCEEDED(result)) result = factory->WriteToStream(stream.Get(), &embedded.MetaData());
        if (FAILED(result)) return result;

        // Comes before the comparison, because a value that the tag already held counts as handled
        // even though no byte changes.
        MarkHandledTags(embedded, values);
        if (stream->Contents() == tag) return S_FALSE;
        tag = stream->Contents();
        return S_OK;
    });
}

}  // namespace

HRESULT ExtractFromMemory(Bytes data, IMetaDataContainer* result, IMetaDataHandler* handler) {
    return RunOnMemory(data, result, handler);
}

HRESULT RunFactoryOnMemory(Bytes data, IMetaDataContainer* result, IMetaDataFactory* factory) {
    return RunOnMemory(data, result, factory);
}

IMetaDataHandler* CScopedMetaDataHandler::Get() {
    // The object keeps ownership, so the pointer is valid only as long as this object lives. Later
    // calls return the same handler, with any options set on it.
    if (!m_handler) m_handler = std::make_unique<CMetaDataExtractor>();
    return m_handler.get();
}

HRESULT ExtractEmbeddedStreamProperties(Bytes data, IMetaDataHandler* handler, const Properties& target, bool thorough,
                                        const char16_t* mimeType) {
    if (!handler) return E_FAIL;
    const Properties options = Properties::Create();
    options.Set(StringProperty{Option::ThoroughExtraction}, thorough ? Option::On : Option::Off);
    if (const HRESULT result = handler->SetOptions(&options.Container()); FAILED(result)) return result;

    const Description nested = Description::Create();
    // Set before the extraction, which receives this description and finds the type in it.
    if (mimeType) nested.Set(Property::MimeType, mimeType);
    if (const HRESULT result = ExtractFromMemory(data, &nested.MetaData(), handler); FAILED(result)) return result;
    return nested.StreamCount() == 1 ? CopyStreamProperties(nested.Stream(0), target) : E_FAIL;
}

HRESULT CopyStreamProperties(const Properties& source, const Properties& target) {
    bool copiedAll = true;
    // Uses &= and not &&, so that the remaining properties are still copied after one fails.
    // E_FAIL therefore does not mean that the target is unchanged.
    for (const AnyProperty property : kStreamProperties) copiedAll &= CopyProperty(property, source, target);
    return copiedAll ? S_OK : E_FAIL;
}

HRESULT UpdateEmbeddedId3Tag(ByteVector& tag, const Properties& values, IMetaDataFactory* factory) {
    return UpdateTag(tag, values, factory, u"audio/mpeg", CopyAllTags);
}

HRESULT UpdateEmbeddedTag(ByteVector& tag, const Properties& values, IMetaDataFactory* factory,
                          const char16_t* mimeType, const NativeTags* native,
                          std::vector<std::u16string_view>* changed) {
    // The lambda holds copies of the two pointers and runs before UpdateTag returns, so what they
    // point to need only live through this call.
    return UpdateTag(tag, values, factory, mimeType, [=](const Properties& source, const Properties& target) {
        return CopyUnhandledTags(source, target, native, changed);
    });
}

}  // namespace KvMetaData

HRESULT GetPropertiesFromMemoryStream(const void* data, int size, KvMetaData::IMetaDataContainer* result,
                                      KvMetaData::IMetaDataHandler* handler) {
    // The sign is tested before the cast to size_t, which would turn -1 into an enormous length.
    if (!data || size <= 0) return E_INVALIDARG;
    return KvMetaData::ExtractFromMemory({static_cast<const uint8_t*>(data), size_t(size)}, result, handler);
}
