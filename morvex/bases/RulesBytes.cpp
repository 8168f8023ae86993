#include "morvex/bases/RulesBytes.h"

#include <yara.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace morvex {
namespace {

struct Output {
  std::string bytes;
  bool failed = false;
};

// fwrite's contract: the number of whole items written.
size_t WriteItems(const void* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<Output*>(user);
  if (size == 0 || count == 0) return count;
  if (count > SIZE_MAX / size) {
    out->failed = true;
    return 0;
  }
  try {
    out->bytes.append(static_cast<const char*>(data), size * count);
  } catch (...) {  // nothing may be thrown through libyara
    out->failed = true;
    return 0;
  }
  return count;
}

struct Input {
  std::string_view bytes;
  size_t position = 0;
};

// fread's contract: the number of whole items read.
size_t ReadItems(void* data, size_t size, size_t count, void* user) {
  auto* in = static_cast<Input*>(user);
  if (size == 0 || count == 0) return 0;
  const size_t items = std::min(count, (in->bytes.size() - in->position) / size);
  if (items > 0) std::memcpy(data, in->bytes.data() + in->position, items * size);
  in->position += items * size;
  return items;
}

}  // namespace

std::optional<std::string> RulesBytes::Save(YR_RULES* rules) {
  if (!rules) return std::nullopt;
  Output out;
  // What libyara writes is mostly its buffers as they are: one allocation instead of a string
  // that grows, and copies itself, all the way.
  size_t used = 0;
  for (uint32_t i = 0; i < rules->arena->num_buffers; ++i) used += rules->arena->buffers[i].used;
  out.bytes.reserve(used + used / 8 + 4096);
  YR_STREAM stream{};
  stream.user_data = &out;
  stream.write = WriteItems;
  if (yr_rules_save_stream(rules, &stream) != ERROR_SUCCESS || out.failed) return std::nullopt;
  return std::move(out.bytes);
}

void RulesBytes::Deleter::operator()(YR_RULES* rules) const { yr_rules_destroy(rules); }

RulesBytes::Owned RulesBytes::Copy(YR_RULES* rules) {
  const std::optional<std::string> bytes = Save(rules);
  return Owned(bytes ? Load(*bytes) : nullptr);
}

YR_RULES* RulesBytes::Load(std::string_view bytes) {
  Input in{bytes};
  YR_STREAM stream{};
  stream.user_data = &in;
  stream.read = ReadItems;
  YR_RULES* rules = nullptr;
  if (yr_rules_load_stream(&stream, &rules) != ERROR_SUCCESS) return nullptr;
  return rules;
}

}  // namespace morvex
