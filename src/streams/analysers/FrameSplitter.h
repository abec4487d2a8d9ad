// Cuts payload that arrives in pieces into frames, each from one start code or sync word up to the next.
#pragma once

#include <optional>

#include "streams/analysers/Analyser.h"

namespace KvMetaData {

class EsFrameSplitter {
public:
    EsFrameSplitter(EsAnalyzerKind kind, size_t maxBytes, EsFrameCallback onFrame)
        : m_kind(kind), m_target(kind), m_maxBytes(maxBytes), m_onFrame(std::move(onFrame)) {}

    /// Bytes that would overflow the maximum push out all that is held.
    EsResult Push(Bytes bytes);
    /// The frame is a view that lasts until the next push. With `flush` the last one ends where the bytes do.
    EsResult NextFrame(Bytes& frame, bool flush);
    /// Searches the held bytes anew.
    void Reset();

    /// The kind to change to when the frames next run out.
    void SetTarget(EsAnalyzerKind kind) { m_target = kind; }

private:
    friend EsResult EsSplitterNext(EsFrameSplitter& splitter, Bytes bytes, Bytes& frame);

    /// Both move the search on, so that no byte is searched twice.
    std::optional<size_t> NextPatternBoundary();
    std::optional<size_t> NextAudioBoundary();
    std::optional<size_t> NextBoundary();
    size_t FrameEnd(size_t nextBoundary) const;

    EsAnalyzerKind m_kind;
    EsAnalyzerKind m_target;
    size_t m_maxBytes;
    EsFrameCallback m_onFrame;

    ByteVector m_buffer;
    size_t m_start = 0;      // of the bytes still needed
    bool m_inFrame = false;  // whether a frame begins there
    size_t m_scan = 0;       // where the search for the next boundary goes on
};

/// Nothing for an unknown kind.
std::optional<EsFrameSplitter> EsCreateFrameSplitter(EsAnalyzerKind kind, size_t maxBytes,
                                                     EsFrameCallback onFrame = nullptr);

/// Pushes `bytes`, which may be none, and takes the next whole frame; EsNeedMoreData when there is none.
EsResult EsSplitterNext(EsFrameSplitter& splitter, Bytes bytes, Bytes& frame);

}  // namespace KvMetaData
