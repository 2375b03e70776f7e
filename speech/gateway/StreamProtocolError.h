#pragma once

#include <QString>

namespace orvelle::speech {

// A frame from the gateway that the stream cannot understand.
struct StreamProtocolError {
    enum class Kind { unknownFrameType, connectedWithoutEncoding, undecodableFrame };

    Kind kind = Kind::undecodableFrame;
    QString frameType;  // the "type" received, for unknownFrameType

    static StreamProtocolError unknownFrameType(QString type) { return {Kind::unknownFrameType, std::move(type)}; }
    static StreamProtocolError connectedWithoutEncoding() { return {Kind::connectedWithoutEncoding, {}}; }
    static StreamProtocolError undecodableFrame() { return {Kind::undecodableFrame, {}}; }

    friend bool operator==(const StreamProtocolError&, const StreamProtocolError&) = default;
};

}  // namespace orvelle::speech
