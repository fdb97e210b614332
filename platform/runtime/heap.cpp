// The run time's heap and texts.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/runtime/runtime.h"

namespace rt {
namespace {

// The bounds of the executable's read-only sections, read once from its own
// loaded image. Compiled-in texts live there.
struct ImageRange {
  // Half-open: `end` is the first address past the section.
  uintptr_t begin, end;
};
struct ConstantSections {
  ImageRange ranges[16];
  int count = 0;
};

ConstantSections find_constant_sections() {
  ConstantSections out;
  auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleA(nullptr));
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return out;
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return out;
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections && out.count < 16; ++i, ++section) {
    const DWORD c = section->Characteristics;
    if ((c & IMAGE_SCN_MEM_WRITE) || !(c & IMAGE_SCN_MEM_READ)) continue;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(base) + section->VirtualAddress;
    const DWORD size =
        section->Misc.VirtualSize ? section->Misc.VirtualSize : section->SizeOfRawData;
    out.ranges[out.count++] = {begin, begin + size};
  }
  return out;
}

const ConstantSections& constant_sections() {
  // Built on the first call; later calls only read it, so they need no lock.
  static const ConstantSections sections = find_constant_sections();
  return sections;
}

}  // namespace

bool is_constant_data(const void* p) {
  const auto addr = reinterpret_cast<uintptr_t>(p);
  const ConstantSections& s = constant_sections();
  for (int i = 0; i < s.count; ++i)
    if (addr >= s.ranges[i].begin && addr < s.ranges[i].end) return true;
  return false;
}

void* alloc_block(int32_t size) {
  void* block = nullptr;
  // Size 0 asks for one byte, so an empty request still gets its own block. A negative size skips
  // the heap, as the cast would make it huge, and ends in the error below.
  if (size >= 0) block = HeapAlloc(GetProcessHeap(), 0, size > 0 ? static_cast<SIZE_T>(size) : 1);
  if (!block) {
    char message[64];
    std::snprintf(message, sizeof message, "分配 %d 字节内存失败!", static_cast<int>(size));
    report_runtime_error(message, 0, 0, 0);
  }
  return block;
}

void free_block(void* block) {
  // HeapFree must get only blocks of this heap; compiled-in texts may arrive here as well and stay
  // untouched.
  if (!block || is_constant_data(block)) return;
  HeapFree(GetProcessHeap(), 0, block);
}

char* copy_text(const char* text) { return join_texts({text}); }

char* join_texts(std::initializer_list<const char*> parts) {
  // Two passes, measure and then copy: {"ab", null, "c"} counts 3 and allocates 4 bytes.
  size_t length = 0;
  for (const char* part : parts)
    if (part) length += std::strlen(part);
  auto* text = static_cast<char*>(alloc_block(static_cast<int32_t>(length + 1)));
  char* at = text;
  for (const char* part : parts) {
    if (!part) continue;
    const size_t n = std::strlen(part);
    std::memcpy(at, part, n);
    at += n;
  }
  *at = '\0';
  return text;
}

}  // namespace rt
