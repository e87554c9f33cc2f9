// The messages of Duktape's debug protocol as the engine's in-process
// debugger client writes requests and reads replies and notifications:
// typed values (dvalues), a request builder and an incremental reader of
// the byte stream the heap writes (after its version line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qob::jscript {

enum TDukMarker : uint8_t {
  dmEom = 0x00,
  dmRequest = 0x01,
  dmReply = 0x02,
  dmError = 0x03,
  dmNotify = 0x04
};

enum TDukCommand : uint8_t {
  dcStatus = 0x01,
  dcThrow = 0x05,
  dcDetaching = 0x06,
  dcPause = 0x12,
  dcResume = 0x13,
  dcStepInto = 0x14,
  dcStepOver = 0x15,
  dcStepOut = 0x16,
  dcAddBreak = 0x18,
  dcDelBreak = 0x19,
  dcGetCallStack = 0x1c,
  dcGetLocals = 0x1d,
  dcEval = 0x1e,
  dcGetObjPropDescRange = 0x25,
};

struct TDukValue {
  enum TKind : uint8_t {
    kInt,
    kString,
    kBuffer,
    kUnused,
    kUndefined,
    kNull,
    kTrue,
    kFalse,
    kNumber,
    kObject,
    kPointer,
    kLightFunc,
    kHeapPtr,
  };
  TKind Kind = kUndefined;
  int64_t Int = 0;    // kInt; the class number of kObject
  double Number = 0;  // kNumber
  std::string
      Bytes;  // text of kString/kBuffer; the pointer of kObject/kPointer/kHeapPtr/kLightFunc

  // The value as a script shows it ("[object Array]" for objects).
  std::string Text() const;
  std::string TypeName() const;
  bool IsObject() const noexcept { return Kind == kObject || Kind == kHeapPtr; }
};

// One message: its marker (reply, error, notification) and its values.
struct TDukMessage {
  TDukMarker Marker = dmReply;
  std::vector<TDukValue> Values;
};

class TDukRequest {
 public:
  explicit TDukRequest(TDukCommand ACommand);
  TDukRequest& Int(int64_t AValue);
  TDukRequest& String(std::string_view AValue);
  TDukRequest& Null();
  // An object the heap named earlier, by its pointer.
  TDukRequest& HeapPtr(const std::string& APointer);
  // The finished message.
  std::string Bytes() const;

 private:
  std::string FBytes;
};

class TDukReader {
 public:
  // AGreeted: the bytes start with messages, without the heap's version line.
  explicit TDukReader(bool AGreeted = false) : FGreeted(AGreeted) {}
  void Append(const char* AData, size_t ALength) { FBuffer.append(AData, ALength); }
  // The next complete message, if the bytes so far hold one.
  std::optional<TDukMessage> Next();

 private:
  bool FGreeted = false;  // the version line has been read
  std::string FBuffer;
};

}  // namespace qob::jscript
