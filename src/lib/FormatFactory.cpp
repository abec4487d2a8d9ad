/*
 * Puts one opening in front of each format's own code. An operation first answers for a missing
 * capability or argument, then Run goes through the checks that m_rules lists for it and calls
 * Describe, Write or WriteFile only when they pass. The MIME type check ends in Serves, which by
 * default compares texts settled at construction. WritesFileOf and CheckWriteToUri ask the same
 * type question outside an operation, so that the handler can judge a failure or stop a write
 * early.
 */
#include "lib/FormatFactory.h"

#include <memory>

#include "KvMetaData/MimeTypeDictionary.h"
#include "base/Ascii.h"
#include "foundation/ComException.h"
#include "lib/StagedStream.h"

namespace KvMetaData {

bool IsEquivalentMimeType(const char16_t* a, const char16_t* b) {
    return GetMimeTypeDictionary()->IsEquivalentMimeType(a, b) != 0;
}

/// A type is equivalent to another when they are equal but for case or stand in one group of aliases, and a type
/// stands in one group at most; so these texts, compared without case, give the dictionary's answer. Handlers are
/// made within some extractions, so the texts are not copied: the dictionary's lists are kept.
CFormatFactory::CFormatFactory(const FactoryRules& rules) : m_rules(rules) {
    // The other two modes compare with the rules' own list in Serves and need no aliases.
    if (rules.match != MimeMatch::Equivalent) return;
    for (const char16_t* own : rules.mimeTypes) {
        std::unique_ptr<IKvUniqueStringContainer> aliases(GetMimeTypeDictionary()->GetMimeTypeAliases(own));
        const uint32_t count = aliases ? aliases->GetCount() : 0;
        // A type without aliases stands for itself; otherwise only the texts of its alias list are
        // added.
        if (count == 0) m_equivalentTypes.push_back(own);
        for (uint32_t i = 0; i < count; ++i) m_equivalentTypes.push_back(aliases->GetAt(i));
        // The views just added point into this list. Moving the pointer leaves the list where it
        // is, so they stay valid.
        if (count > 0) m_aliasLists.push_back(std::move(aliases));
    }
}

HRESULT CFormatFactory::GetRequiredProperties(IKvUniqueStringContainer* /*requested*/,
                                              IKvUniqueStringContainer** required) {
    return CatchAsResult([&] {
        // The container passes to the caller, who must delete it; a null `required` is accepted
        // and gets nothing.
        if (required)
            *required = std::make_unique<KvMimeType::CUniqueStringContainer>(&Property::MimeType.name, 1).release();
        return S_OK;
    });
}

bool CFormatFactory::Serves(const char16_t* mimeType) const {
    const std::u16string_view type = mimeType;
    if (m_rules.match == MimeMatch::Equivalent)
        return std::ranges::any_of(m_equivalentTypes,
                                   [type](std::u16string_view own) { return EqualsNoCase(own, type); });
    return std::ranges::any_of(m_rules.mimeTypes, [&](const char16_t* own) {
        return m_rules.match == MimeMatch::IgnoreCase ? EqualsNoCase(type, own) : type == own;
    });
}

bool CFormatFactory::ServesTypeOf(const Properties& file) const {
    // Every factory asks this of every file, so the text is tested where it lies.
    struct Test final : IStringReceiver {
        explicit Test(const CFormatFactory& factory) : factory(factory) {}
        void Receive(const char16_t* mimeType) override { served = factory.Serves(mimeType ? mimeType : u""); }

        const CFormatFactory& factory;
        // Stays false when the container hands over no text; a null text is tested as an empty
        // one.
        bool served = false;
    } test(*this);
    file.Container().GetString(Property::MimeType, &test);
    return test.served;
}

// The first check that fails gives the answer. The default {Rewind, MimeType} leaves the third
// place zero, which is Check::None and tests nothing. An exception from a check or from `work`
// becomes the result.
template <class Work>
HRESULT CFormatFactory::Run(const Opening& opening, CStream* stream, IMetaDataContainer& container, Work work) const {
    return CatchAsResult([&] {
        const Description file(container);
        for (const Check check : opening.checks) {
            if (check == Check::Rewind && stream && !stream->SeekTo(0)) return opening.cannotRewind;
            if (check == Check::MimeType && !ServesTypeOf(file)) return opening.foreignType;
            if (check == Check::NoStreams && file.StreamCount() > 0) return S_FALSE;
        }
        return work(file);
    });
}

// An exception while reading the values leaves the answer at false. Without a MimeType check in
// the write rules, WritesFile decides alone.
bool CFormatFactory::WritesFileOf(IMetaDataContainer& source) const {
    bool writes = false;
    CatchAsResult([&] {
        const Description file(source);
        const bool checksType = std::ranges::find(m_rules.write.checks, Check::MimeType) != m_rules.write.checks.end();
        writes = (!checksType || ServesTypeOf(file)) && WritesFile(file);
        return S_OK;
    });
    return writes;
}

HRESULT CFormatFactory::CheckWriteToUri(const char16_t* uri, IMetaDataContainer& source) const {
    // S_OK also stands for a file that this factory would not write by path, so that it does not
    // hold up the other writers.
    if (!(m_rules.capabilities & kCanWriteToUri) || !uri || !WritesFileOf(source)) return S_OK;
    return CatchAsResult([&] { return CheckFile(uri, Description(source)); });
}

HRESULT CFormatFactory::Extract(IKvUniqueStringContainer* requested, IStream* stream, IMetaDataContainer* result) {
    // With both null, the stream's answer wins.
    if (!stream || !result) return stream ? m_rules.extract.nullArgument : m_rules.extract.nullStream;
    CStream input(stream);
    return Run(m_rules.extract, &input, *result,
               [&](const Description& file) { return Describe(input, file, Request(requested)); });
}

HRESULT CFormatFactory::WriteToStream(IStream* stream, IMetaDataContainer* source) {
    if (!(m_rules.capabilities & kCanWriteToStream)) return E_NOTIMPL;
    if (!stream || !source) return stream ? m_rules.write.nullArgument : m_rules.write.nullStream;
    const auto write = [&](CStream& output) {
        return Run(m_rules.write, &output, *source, [&](const Description& values) { return Write(output, values); });
    };
    // From a handler, the stream is already one that the handler takes back as a whole when a writer fails.
    if (const auto* undoable = dynamic_cast<CStagedStream*>(stream)) {
        CStream output(stream);
        return undoable->ReasonFor(write(output));
    }
    // Any other stream has no handler behind it to undo a failed write, so the whole write is
    // passed to ChangeOrUndo.
    return ChangeOrUndo(*stream, write);
}

HRESULT CFormatFactory::WriteToUri(const char16_t* uri, IMetaDataContainer* source) {
    if (!(m_rules.capabilities & kCanWriteToUri)) return E_NOTIMPL;
    if (!uri || !source) return m_rules.write.nullArgument;
    return Run(m_rules.write, nullptr, *source, [&](const Description& values) { return WriteFile(uri, values); });
}

}  // namespace KvMetaData
