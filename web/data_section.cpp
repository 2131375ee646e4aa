// zenoflux-data-section: makes the linked WebAssembly module ready for the
// data block. It appends the head of a custom section, "zenoflux-data", whose
// payload is the DataBlockSize bytes that the packer then appends behind it,
// so the packed zenoflux.exe is at once a module the browser instantiates
// (custom sections are ignored) and a file with the data block at its
// DataOffset, the file the show opens from the emulated current directory.
//
// The optimiser leaves zero bytes at the end of a data segment out (memory is
// zero where no segment writes), and the DataOffset record's default value
// ends in zeros; the segment that holds the record is made to hold all of
// it again, so that the packer's write lands inside it.
//
//   zenoflux-data-section MODULE.wasm OUT
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/data_block.h"

namespace {

constexpr char SectionName[] = "zenoflux-data";
constexpr size_t RecordSize = zenoflux::DataOffsetRecordSize;
constexpr uint8_t DataSectionId = 11;

void AppendLeb128(std::vector<uint8_t>& out, uint32_t value) {
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(byte);
  } while (value != 0);
}

struct Reader {
  const std::vector<uint8_t>& bytes;
  size_t at;
  bool ok = true;
  uint32_t Leb128() {
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (at >= bytes.size()) break;
      const uint8_t b = bytes[at++];
      value |= uint32_t(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return value;
    }
    ok = false;
    return 0;
  }
  int64_t SignedLeb128() {
    int64_t value = 0;
    int shift = 0;
    while (at < bytes.size() && shift < 64) {
      const uint8_t b = bytes[at++];
      value |= int64_t(b & 0x7F) << shift;
      shift += 7;
      if ((b & 0x80) == 0) return (shift < 64 && (b & 0x40)) ? value | -(int64_t(1) << shift) : value;
    }
    ok = false;
    return 0;
  }
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "zenoflux-data-section: %s\n", message.c_str());
  return 1;
}

// One segment of the data section: its head (flags, memory and offset
// expression) as it stands, its start address when it is active, its bytes.
struct Segment {
  std::vector<uint8_t> head;
  bool active = false;
  int64_t address = 0;
  std::vector<uint8_t> bytes;
};

// The data section's payload with the segment that holds the DataOffset
// record extended to hold the whole record; empty with `error` set when the
// section cannot be read or the record is not in it.
std::vector<uint8_t> WholeRecord(const std::vector<uint8_t>& payload, std::string& error) {
  Reader r{payload, 0};
  const uint32_t count = r.Leb128();
  std::vector<Segment> segments;
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    Segment s;
    const size_t start = r.at;
    const uint32_t flags = r.Leb128();
    if (flags == 2) r.Leb128();  // the memory
    if (flags == 0 || flags == 2) {
      s.active = true;
      if (r.at >= payload.size() || payload[r.at++] != 0x41) {  // i32.const
        error = "a data segment starts at an address that is not a constant";
        return {};
      }
      s.address = r.SignedLeb128();
      if (r.at >= payload.size() || payload[r.at++] != 0x0B) r.ok = false;
    } else if (flags != 1) {
      r.ok = false;
    }
    s.head.assign(payload.begin() + long(start), payload.begin() + long(r.at));
    const uint32_t size = r.Leb128();
    if (!r.ok || r.at + size > payload.size()) break;
    s.bytes.assign(payload.begin() + long(r.at), payload.begin() + long(r.at + size));
    r.at += size;
    segments.push_back(std::move(s));
  }
  if (!r.ok || segments.size() != count) {
    error = "the data section cannot be read";
    return {};
  }
  Segment* holder = nullptr;
  size_t at = 0;
  for (Segment& s : segments) {
    for (size_t i = 0;
         (i = zenoflux::FindDataOffsetMarker(s.bytes.data(), s.bytes.size(), i)) < s.bytes.size(); ++i) {
      if (holder != nullptr) {
        error = "the DataOffset marker occurs twice";
        return {};
      }
      holder = &s;
      at = i;
    }
  }
  if (holder == nullptr || !holder->active) {
    error = "no DataOffset record in an active data segment";
    return {};
  }
  if (holder->bytes.size() < at + RecordSize) {
    const int64_t end = holder->address + int64_t(at + RecordSize);
    for (const Segment& s : segments) {
      if (&s != holder && s.active && s.address < end &&
          s.address + int64_t(s.bytes.size()) > holder->address) {
        error = "another data segment lies over the DataOffset record";
        return {};
      }
    }
    holder->bytes.resize(at + RecordSize, 0);
  }
  std::vector<uint8_t> out;
  AppendLeb128(out, count);
  for (const Segment& s : segments) {
    out.insert(out.end(), s.head.begin(), s.head.end());
    AppendLeb128(out, uint32_t(s.bytes.size()));
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: zenoflux-data-section MODULE.wasm OUT");
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr uint8_t Magic[8] = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
  if (module.size() < sizeof Magic || std::memcmp(module.data(), Magic, sizeof Magic) != 0) {
    return Fail(std::string(argv[1]) + " is not a WebAssembly module");
  }
  // The sections, with the data section rewritten.
  std::vector<uint8_t> sections(module.begin(), module.begin() + sizeof Magic);
  Reader r{module, sizeof Magic};
  bool foundData = false;
  while (r.ok && r.at < module.size()) {
    const uint8_t id = module[r.at++];
    const uint32_t size = r.Leb128();
    if (!r.ok || r.at + size > module.size()) break;
    std::vector<uint8_t> payload(module.begin() + long(r.at), module.begin() + long(r.at + size));
    r.at += size;
    if (id == DataSectionId) {
      std::string error;
      payload = WholeRecord(payload, error);
      if (payload.empty()) return Fail(std::string(argv[1]) + ": " + error);
      foundData = true;
    }
    sections.push_back(id);
    AppendLeb128(sections, uint32_t(payload.size()));
    sections.insert(sections.end(), payload.begin(), payload.end());
  }
  if (!r.ok || r.at != module.size()) return Fail(std::string(argv[1]) + ": a section runs past the end");
  if (!foundData) return Fail(std::string(argv[1]) + " has no data section");
  module = std::move(sections);

  const uint32_t nameSize = sizeof SectionName - 1;
  module.push_back(0x00);  // a custom section
  AppendLeb128(module, 1 + nameSize + uint32_t(zenoflux::DataBlockSize));
  AppendLeb128(module, nameSize);
  module.insert(module.end(), SectionName, SectionName + nameSize);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
  if (!out) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
