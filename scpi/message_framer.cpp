/*
 * Runs a byte-by-byte state machine over the stream. In text it tracks quotes, and '#' followed by
 * a digit opens a block header. The header's length digits switch it to taking raw bytes, and an
 * LF in text hands the buffered message to the sink. After an overrun or an oversized block is
 * reported, discarding_ stops bytes from being stored until the message's LF resets the state.
 * BlockSpace and BlockReceived let a socket write a definite block's bytes straight into the
 * buffer instead of passing them through Feed.
 */
#include "scpi/message_framer.h"

#include <algorithm>
#include <utility>

namespace scpi {

void MessageFramer::Store(char c) {
    // While discarding, bytes still drive the state machine, so block lengths are followed, but
    // nothing is stored.
    if (discarding_) return;
    message_.PushBack(c);
}

void MessageFramer::EndMessage(const Sink& sink) {
    // A discarded message already had its error reported, so its end delivers nothing.
    const bool deliver = !discarding_;
    state_ = State::kText;
    quote_ = 0;
    textBytes_ = 0;
    indefiniteBytes_ = 0;
    discarding_ = false;
    if (deliver) {
        std::string_view message = message_.View();
        // A CR before the LF is dropped, so "*IDN?\r\n" delivers "*IDN?".
        if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
        sink(Framed{message, Error{}});
    }
    message_.Clear();
}

void MessageFramer::Discard(Error error, const Sink& sink) {
    discarding_ = true;
    message_.Clear();
    // The error goes to the sink at once with an empty message, before the discarded message
    // reaches its LF.
    sink(Framed{{}, std::move(error)});
}

void MessageFramer::Feed(std::string_view bytes, const Sink& sink) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (state_ == State::kBlockData) {
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(blockLeft_, bytes.size() - i));
            if (!discarding_) message_.Append(bytes.data() + i, take);
            i += take;
            blockLeft_ -= take;
            if (blockLeft_ == 0) state_ = State::kText;
            continue;
        }
        if (state_ == State::kIndefiniteBlock) {
            // Everything to the end of input belongs to the block.
            const std::size_t take = bytes.size() - i;
            indefiniteBytes_ += take;
            // The one byte over kBlockLimit leaves room for the LF that ends a full-size block,
            // since that LF is counted among the block's bytes.
            if (!discarding_ && indefiniteBytes_ > kBlockLimit + 1) {
                Discard(Error{ErrorCode::kBlockDataError, "block longer than 33554432 bytes"}, sink);
            }
            // No LF is looked for here, so a message with an indefinite block is delivered only by
            // Finish.
            if (!discarding_) message_.Append(bytes.data() + i, take);
            i = bytes.size();
            continue;
        }
        const char c = bytes[i++];
        // An LF in text ends the message even inside an open quote.
        if (c == '\n') {
            EndMessage(sink);
            continue;
        }
        // Only text bytes, header digits included, are counted, and the error is raised once, at
        // byte kTextLimit + 1.
        if (++textBytes_ > kTextLimit && !discarding_) {
            Discard(Error{ErrorCode::kInputBufferOverrun, "message longer than 1048576 bytes"}, sink);
        }
        switch (state_) {
            case State::kText:
                Store(c);
                if (quote_ != 0) {
                    // In 'it''s' the first quote of the pair closes the string and the second
                    // reopens it, so the whole stays one string.
                    if (c == quote_) quote_ = 0;  // a doubled quote opens the string again at once
                } else if (c == '\'' || c == '"') {
                    quote_ = c;
                } else if (c == '#') {
                    state_ = State::kHash;
                }
                break;
            case State::kHash:
                Store(c);
                if (c == '0') {
                    state_ = State::kIndefiniteBlock;
                    indefiniteBytes_ = 0;
                } else if (c >= '1' && c <= '9') {
                    // In "#3" the 3 says three length digits follow.
                    digitsLeft_ = c - '0';
                    blockLeft_ = 0;
                    state_ = State::kLengthDigits;
                } else {
                    // Not a block (#H1F, or a malformed one that the parser reports).
                    state_ = State::kText;
                }
                break;
            case State::kLengthDigits:
                Store(c);
                if (c < '0' || c > '9') {
                    state_ = State::kText;  // malformed: left to the parser
                    break;
                }
                // The digits of "#3100" build 1, then 10, then 100 bytes of data.
                blockLeft_ = blockLeft_ * 10 + static_cast<std::uint64_t>(c - '0');
                if (--digitsLeft_ > 0) break;
                // A zero length such as "#10" is an empty block, so text resumes at once.
                state_ = blockLeft_ > 0 ? State::kBlockData : State::kText;
                // An oversized definite block is still followed to its end by its length, with its
                // bytes dropped.
                if (blockLeft_ > kBlockLimit && !discarding_) {
                    Discard(Error{ErrorCode::kBlockDataError,
                                  "block of " + std::to_string(blockLeft_) + " bytes, longer than 33554432"},
                            sink);
                } else if (!discarding_) {
                    // Room for the whole block at once: no copies as it grows. Pages that its bytes never
                    // reach are never touched.
                    message_.Reserve(message_.size() + static_cast<std::size_t>(blockLeft_) + 64);
                }
                break;
            case State::kBlockData:
            case State::kIndefiniteBlock:
                break;
        }
    }
}

std::span<char> MessageFramer::BlockSpace(std::size_t max) {
    if (state_ != State::kBlockData || discarding_) return {};
    spaceStart_ = message_.size();
    // The room is capped at what the block still needs, so a receive never reaches past the block
    // into the text after it.
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(blockLeft_, max));
    return {message_.Extend(room), room};
}

void MessageFramer::BlockReceived(std::size_t count) {
    // The room BlockSpace made beyond what came is given back.
    message_.Shrink(spaceStart_ + count);
    // Count must not exceed the room BlockSpace returned, or blockLeft_ would wrap below zero.
    blockLeft_ -= count;
    if (blockLeft_ == 0) state_ = State::kText;
}

void MessageFramer::Finish(const Sink& sink) {
    const bool complete =
        state_ == State::kIndefiniteBlock && !discarding_ && !message_.empty() && message_.back() == '\n';
    if (complete) {
        // The terminator was in the block's bytes: the message is whole as it stands.
        sink(Framed{message_.View().substr(0, message_.size() - 1), Error{}});
    }
    // Nothing more comes: the buffer goes.
    message_.Release();
    state_ = State::kText;
    quote_ = 0;
    textBytes_ = 0;
    indefiniteBytes_ = 0;
    discarding_ = false;
}

}  // namespace scpi
