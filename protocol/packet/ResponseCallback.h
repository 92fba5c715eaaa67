#pragma once
// The callback type of every asynchronous result of zebplus (replies, messages, timers,
// library notifications). The header and the stream belong to the library and are valid
// only during the call; a callback that wants to keep the payload copies the stream.
namespace zebplus {

class ZebHeader;
class ZebInputStream;

using ResponseCallback = void (*)(void* context, const ZebHeader& header, ZebInputStream& payload);

}  // namespace zebplus
