/*
 * Encodes debugger requests and decodes the heap's replies and notifications in Duktape's binary
 * debug protocol. TDukRequest writes a request marker and the command as an integer, then
 * arguments chained by the caller; Bytes closes a copy with the end-of-message marker. TDukReader
 * gathers raw bytes through Append. Next skips once past the heap's version line, then parses one
 * whole message at a time with ReadValue. If a message is still incomplete, Next leaves the buffer
 * untouched, so a later call after more bytes arrive parses it again from its start.
 */
#include "engines/jscript/js_debug_protocol.h"

#include <cmath>
#include <cstring>

namespace qob::jscript {

namespace {

// Object classes as the heap numbers them.
constexpr const char* kClassNames[] = {
    "Object", "Object", "Array",  "Function", "Arguments", "Boolean",     "Date",
    "Error",  "JSON",   "Math",   "Number",   "RegExp",    "String",      "global",
    "Symbol", "ObjEnv", "DecEnv", "Pointer",  "Thread",    "ArrayBuffer", "DataView"};

// Writes the low ABytes bytes of AValue, most significant first; e.g. 0x1234 with 4 bytes appends
// 00 00 12 34.
void PutBigEndian(std::string& AOut, uint64_t AValue, int ABytes) {
  for (int i = ABytes - 1; i >= 0; --i)
    AOut.push_back(static_cast<char>((AValue >> (8 * i)) & 0xff));
}

// Precondition: APos + ABytes lies within AIn; ReadValue checks this with need before every call.
uint64_t GetBigEndian(std::string_view AIn, size_t APos, int ABytes) {
  uint64_t value = 0;
  for (int i = 0; i < ABytes; ++i) value = (value << 8) | static_cast<uint8_t>(AIn[APos + i]);
  return value;
}

// Reads one value at APos; false when the bytes end before it does.
bool ReadValue(std::string_view AIn, size_t& APos, TDukValue& AValue) {
  if (APos >= AIn.size()) return false;
  const auto b = static_cast<uint8_t>(AIn[APos]);
  size_t pos = APos + 1;
  auto need = [&](size_t ACount) { return pos + ACount <= AIn.size(); };
  auto bytes = [&](size_t ACount, TDukValue::TKind AKind) {
    if (!need(ACount)) return false;
    AValue.Kind = AKind;
    AValue.Bytes.assign(AIn.substr(pos, ACount));
    pos += ACount;
    return true;
  };
  bool ok = true;
  // The first byte picks the form: 0xc0..0xff is a two-byte integer of 14 bits (c1 05 gives
  // (1<<8)|5 = 261), 0x80..0xbf an integer 0..63 in the byte itself, 0x60..0x7f a string of b-0x60
  // bytes.
  if (b >= 0xc0) {
    if (!need(1)) return false;
    AValue.Kind = TDukValue::kInt;
    AValue.Int = ((b - 0xc0) << 8) | static_cast<uint8_t>(AIn[pos++]);
  } else if (b >= 0x80) {
    AValue.Kind = TDukValue::kInt;
    AValue.Int = b - 0x80;
  } else if (b >= 0x60) {
    ok = bytes(b - 0x60, TDukValue::kString);
  } else {
    switch (b) {
      case 0x10:
        if (!need(4)) return false;
        AValue.Kind = TDukValue::kInt;
        // The cast to int32_t keeps the sign, so ff ff ff fe reads as -2.
        AValue.Int = static_cast<int32_t>(GetBigEndian(AIn, pos, 4));
        pos += 4;
        break;
      case 0x11:
      case 0x13:
        // 0x11 and 0x13 carry a 4-byte length; pos moves past it before bytes reads that many
        // bytes of payload.
        if (!need(4)) return false;
        pos += 4;
        ok = bytes(GetBigEndian(AIn, pos - 4, 4),
                   b == 0x11 ? TDukValue::kString : TDukValue::kBuffer);
        break;
      case 0x12:
      case 0x14:
        // Same as above, with a 2-byte length.
        if (!need(2)) return false;
        pos += 2;
        ok = bytes(GetBigEndian(AIn, pos - 2, 2),
                   b == 0x12 ? TDukValue::kString : TDukValue::kBuffer);
        break;
      case 0x15:
        AValue.Kind = TDukValue::kUnused;
        break;
      case 0x16:
        AValue.Kind = TDukValue::kUndefined;
        break;
      case 0x17:
        AValue.Kind = TDukValue::kNull;
        break;
      case 0x18:
        AValue.Kind = TDukValue::kTrue;
        break;
      case 0x19:
        AValue.Kind = TDukValue::kFalse;
        break;
      case 0x1a: {
        if (!need(8)) return false;
        // The double's 8 bytes are big-endian; they are gathered into an integer and copied bit
        // for bit into Number.
        const uint64_t bits = GetBigEndian(AIn, pos, 8);
        pos += 8;
        AValue.Kind = TDukValue::kNumber;
        std::memcpy(&AValue.Number, &bits, sizeof bits);
        break;
      }
      case 0x1b:
        if (!need(2)) return false;
        // Object: a class-number byte (kept in Int for Text and TypeName), then a length byte,
        // then that many pointer bytes.
        AValue.Int = static_cast<uint8_t>(AIn[pos]);
        pos += 2;
        ok = bytes(static_cast<uint8_t>(AIn[pos - 1]), TDukValue::kObject);
        break;
      case 0x1c:
      case 0x1e:
        // One length byte, then that many pointer bytes.
        if (!need(1)) return false;
        ++pos;
        ok = bytes(static_cast<uint8_t>(AIn[pos - 1]),
                   b == 0x1c ? TDukValue::kPointer : TDukValue::kHeapPtr);
        break;
      case 0x1d:
        // Two flag bytes are skipped; the third byte is the pointer's length.
        if (!need(3)) return false;
        pos += 3;
        ok = bytes(static_cast<uint8_t>(AIn[pos - 1]), TDukValue::kLightFunc);
        break;
      default:
        // Not a value this client knows: the stream cannot be followed.
        AValue.Kind = TDukValue::kUnused;
        break;
    }
  }
  if (!ok) return false;
  // APos moves only on success, so after a short read the caller's position still marks the start
  // of the value.
  APos = pos;
  return true;
}

// Integral values under 1e15 print as integers ("3", not "3.000000"); others use the smallest %g
// precision that strtod reads back exactly, e.g. 0.1 stops at precision 1.
std::string NumberText(double AValue) {
  if (std::isnan(AValue)) return "NaN";
  if (std::isinf(AValue)) return AValue < 0 ? "-Infinity" : "Infinity";
  if (AValue == std::floor(AValue) && std::fabs(AValue) < 1e15)
    return std::to_string(static_cast<int64_t>(AValue));
  char text[32];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, AValue);
    if (std::strtod(text, nullptr) == AValue) break;
  }
  return text;
}

}  // namespace

std::string TDukValue::TypeName() const {
  switch (Kind) {
    case kInt:
    case kNumber:
      return "number";
    case kString:
      return "string";
    case kTrue:
    case kFalse:
      return "boolean";
    case kNull:
      return "null";
    case kObject:
    case kHeapPtr:
      // Class number 3 is "Function" in kClassNames.
      return Int == 3 ? "function" : "object";
    case kLightFunc:
      return "function";
    case kBuffer:
      return "buffer";
    case kPointer:
      return "pointer";
    case kUnused:
    case kUndefined:
      break;
  }
  return "undefined";
}

std::string TDukValue::Text() const {
  switch (Kind) {
    case kInt:
      return std::to_string(Int);
    case kNumber:
      return NumberText(Number);
    case kString:
      return Bytes;
    case kTrue:
      return "true";
    case kFalse:
      return "false";
    case kNull:
      return "null";
    case kObject:
      // Int indexes kClassNames, e.g. 2 gives "[object Array]"; any number outside the table falls
      // back to "Object".
      return std::string("[object ") +
             (Int >= 0 && static_cast<size_t>(Int) < std::size(kClassNames) ? kClassNames[Int]
                                                                            : "Object") +
             "]";
    case kHeapPtr:
      return "[object Object]";
    case kLightFunc:
      return "[function]";
    case kBuffer:
      return "[buffer]";
    case kPointer:
      return "[pointer]";
    case kUnused:
    case kUndefined:
      break;
  }
  return "undefined";
}

TDukRequest::TDukRequest(TDukCommand ACommand) {
  // A request opens with its marker and the command as an integer, e.g. dcStatus gives 01 81.
  FBytes.push_back(static_cast<char>(dmRequest));
  Int(ACommand);
}

TDukRequest& TDukRequest::Int(int64_t AValue) {
  // 0..63 fit the one-byte form 0x80+v; anything else, negatives included, takes 0x10 and four
  // big-endian bytes truncated to 32 bits, e.g. 100 gives 10 00 00 00 64.
  if (AValue >= 0 && AValue < 64) {
    FBytes.push_back(static_cast<char>(0x80 + AValue));
  } else {
    FBytes.push_back(0x10);
    PutBigEndian(FBytes, static_cast<uint32_t>(static_cast<int32_t>(AValue)), 4);
  }
  return *this;
}

TDukRequest& TDukRequest::String(std::string_view AValue) {
  // Always the 4-byte-length form, whatever the length.
  FBytes.push_back(0x11);
  PutBigEndian(FBytes, AValue.size(), 4);
  FBytes.append(AValue);
  return *this;
}

TDukRequest& TDukRequest::Null() {
  FBytes.push_back(0x17);
  return *this;
}

TDukRequest& TDukRequest::HeapPtr(const std::string& APointer) {
  FBytes.push_back(0x1e);
  // A single length byte, so the pointer must be under 256 bytes.
  FBytes.push_back(static_cast<char>(APointer.size()));
  FBytes.append(APointer);
  return *this;
}

std::string TDukRequest::Bytes() const {
  // The end marker goes on a copy, so the builder itself is left unchanged.
  return FBytes + std::string(1, static_cast<char>(dmEom));
}

std::optional<TDukMessage> TDukReader::Next() {
  // Until a newline has arrived nothing is returned; the version line through its newline is then
  // discarded once.
  if (!FGreeted) {
    const size_t end = FBuffer.find('\n');
    if (end == std::string::npos) return std::nullopt;
    FBuffer.erase(0, end + 1);
    FGreeted = true;
  }
  if (FBuffer.empty()) return std::nullopt;
  TDukMessage message;
  message.Marker = static_cast<TDukMarker>(static_cast<uint8_t>(FBuffer[0]));
  size_t pos = 1;
  for (;;) {
    if (pos >= FBuffer.size()) return std::nullopt;
    // An end marker is only looked for where a value would start; zero bytes inside a payload are
    // skipped by ReadValue.
    if (FBuffer[pos] == static_cast<char>(dmEom)) break;
    TDukValue value;
    // An incomplete value returns nothing and erases nothing, so the whole message is parsed again
    // once more bytes are appended.
    if (!ReadValue(FBuffer, pos, value)) return std::nullopt;
    message.Values.push_back(std::move(value));
  }
  // Removes the message together with its end marker.
  FBuffer.erase(0, pos + 1);
  return message;
}

}  // namespace qob::jscript
