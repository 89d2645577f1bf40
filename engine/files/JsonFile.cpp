/*
 * Turns untrusted text into a JSON document in two passes: DepthCheck walks the text as a stream
 * of parser events without storing values, and the real parse runs once that walk succeeds.
 * ReadJsonFile puts a capped file read in front and adds the path to the parser's reason. Failures
 * come back as nullopt with a message, and JsonExcerpt shortens values for such messages.
 */
#include "engine/files/JsonFile.h"

#include <fmt/format.h>

#include "engine/files/AtomicFile.h"

namespace engine {
namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// A first pass that only counts nesting; the parser itself keeps no stack of
// its own calls, so this pass is safe on any input.
class DepthCheck : public nlohmann::json_sax<nlohmann::json> {
public:
  explicit DepthCheck(int maxDepth) : maxDepth_(maxDepth) {}
  // Empty until the walk fails, then the reason given to the caller.
  std::string problem;

  // Returning true tells the parser to go on; plain values do not change the depth.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return Enter(); }
  bool end_object() override { return Leave(); }
  bool start_array(std::size_t) override { return Enter(); }
  bool end_array() override { return Leave(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    if (problem.empty()) problem = fmt::format("not valid JSON (at byte {})", position);
    return false;
  }

private:
  // Returning false stops the parser at once. With a limit of 2, "[[1]]" passes, while the third
  // bracket of "[[[1]]]" is refused before the rest is read.
  bool Enter() {
    if (++depth_ <= maxDepth_) return true;
    problem = fmt::format("nested deeper than {} levels", maxDepth_);
    return false;
  }
  bool Leave() {
    --depth_;
    return true;
  }
  int maxDepth_;
  int depth_ = 0;
};

}  // namespace

std::optional<nlohmann::json> ParseJsonBounded(std::string_view text, const JsonLimits& limits, std::string* error) {
  if (text.size() > limits.maxBytes) {
    SetError(error, fmt::format("too large ({} bytes, at most {})", text.size(), limits.maxBytes));
    return std::nullopt;
  }
  DepthCheck check(limits.maxDepth);
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &check)) {
    SetError(error, check.problem.empty() ? std::string("not valid JSON") : check.problem);
    return std::nullopt;
  }
  // Builds the document now that its depth is known to be within bounds. With exceptions off, a
  // failure yields a discarded value, which is tested next.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    SetError(error, "not valid JSON");
    return std::nullopt;
  }
  return doc;
}

std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& path, const JsonLimits& limits,
                                           std::string* error) {
  // The same byte limit applies to the read, so an oversized file is refused before it reaches the
  // parser. ReadFileBytes' messages already name the path.
  auto bytes = ReadFileBytes(path, error, limits.maxBytes);
  if (!bytes) return std::nullopt;
  std::string why;
  auto doc = ParseJsonBounded(*bytes, limits, &why);
  // The parser's reasons are worded to follow "is", as in "a.json is not valid JSON (at byte 12)".
  if (!doc) SetError(error, path.string() + " is " + why);
  return doc;
}

std::string JsonExcerpt(const nlohmann::json& value, size_t maxChars) {
  // Gives one line without indentation and keeps non-ASCII text as it is. Invalid UTF-8 is
  // replaced, where the default handler would throw.
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The length counts bytes, and the dots come on top: with 80, a text of 200 bytes becomes 83.
  if (text.size() > maxChars) {
    text.resize(maxChars);
    text += "...";
  }
  return text;
}

}  // namespace engine
