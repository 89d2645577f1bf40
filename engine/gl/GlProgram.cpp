/*
 * Compiles a vertex and a fragment shader, links them into a program and sets its uniforms by
 * name. Build must succeed before the other calls have an effect: until then id_ is 0, Use does
 * nothing and Location answers -1, which the setters skip. The object owns its GL program and
 * hands it over when moved. Uniform locations are cached for the program they were asked from, so
 * Build clears them.
 */
#include "engine/gl/GlProgram.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/gl/Mat4.h"

namespace engine::gl {

namespace {
GLuint Compile(GLenum type, std::string_view body, const std::string& name) {
  // GLSL wants the version line before other code, so the bodies passed in must not carry their
  // own. Copying into a string also gives the terminating zero that a string_view does not promise
  // and that glShaderSource needs here.
  std::string source = "#version 330 core\n";
  source += body;
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
    // At least one zeroed byte is kept, so that the message is a valid empty string when the
    // driver has no log.
    std::vector<char> msg(static_cast<size_t>(std::max(len, 1)));
    glGetShaderInfoLog(shader, len, nullptr, msg.data());
    Log::Error(fmt::format("shader {} ({}): {}", name, type == GL_VERTEX_SHADER ? "vertex" : "fragment", msg.data()));
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}
}  // namespace

GlProgram::~GlProgram() {
  if (id_) glDeleteProgram(id_);
}

// Leaving 0 in the source keeps its destructor from deleting the program that now belongs here.
GlProgram::GlProgram(GlProgram&& o) noexcept
    : id_(std::exchange(o.id_, 0)), name_(std::move(o.name_)), locations_(std::move(o.locations_)) {}

GlProgram& GlProgram::operator=(GlProgram&& o) noexcept {
  if (this != &o) {
    // The program held so far is released first, or its handle would be lost. The self-assignment
    // test keeps this from deleting the program about to be kept.
    if (id_) glDeleteProgram(id_);
    id_ = std::exchange(o.id_, 0);
    name_ = std::move(o.name_);
    locations_ = std::move(o.locations_);
  }
  return *this;
}

bool GlProgram::Build(std::string name, std::string_view vs, std::string_view fs) {
  // The old program goes before the new one is tried, so after a failed Build the object is empty
  // rather than still holding the former program.
  if (id_) glDeleteProgram(id_);
  id_ = 0;
  locations_.clear();
  name_ = std::move(name);
  GLuint v = Compile(GL_VERTEX_SHADER, vs, name_);
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, name_);
  // Both stages are compiled before this test, so errors in both are logged in one run. The stage
  // that did compile is deleted.
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // The shaders are attached, so GL just marks them here and frees them together with the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> msg(static_cast<size_t>(std::max(len, 1)));
    glGetProgramInfoLog(p, len, nullptr, msg.data());
    Log::Error(fmt::format("shader {} (link): {}", name_, msg.data()));
    glDeleteProgram(p);
    return false;
  }
  // Set once linking has succeeded, so a nonzero id_ means a usable program.
  id_ = p;
  return true;
}

void GlProgram::Use() const {
  if (id_) glUseProgram(id_);
}

int GlProgram::Location(const std::string& uniform) const {
  if (!id_) return -1;
  auto it = locations_.find(uniform);
  if (it != locations_.end()) return it->second;
  int loc = glGetUniformLocation(id_, uniform.c_str());
  // A result of -1 is cached too, so a uniform the linker dropped as unused is not looked up again
  // for each Set.
  locations_.emplace(uniform, loc);
  return loc;
}

// The glUniform calls write to the program currently in use, so Use must come before this and the
// other setters. An unknown name is skipped silently.
void GlProgram::Set(const std::string& u, float v) const {
  if (int l = Location(u); l >= 0) glUniform1f(l, v);
}
void GlProgram::Set(const std::string& u, int v) const {
  if (int l = Location(u); l >= 0) glUniform1i(l, v);
}
void GlProgram::Set(const std::string& u, Vector2 v) const {
  if (int l = Location(u); l >= 0) glUniform2f(l, v.x, v.y);
}
void GlProgram::Set(const std::string& u, Vector3 v) const {
  if (int l = Location(u); l >= 0) glUniform3f(l, v.x, v.y, v.z);
}
void GlProgram::Set(const std::string& u, Color c) const {
  if (int l = Location(u); l >= 0) glUniform4f(l, c.r, c.g, c.b, c.a);
}
void GlProgram::Set(const std::string& u, float x, float y, float z, float w) const {
  if (int l = Location(u); l >= 0) glUniform4f(l, x, y, z, w);
}
// GL_FALSE means no transposing, so the matrix data must lie column by column.
void GlProgram::Set(const std::string& u, const Mat4& m) const {
  if (int l = Location(u); l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, m.data());
}
// The pointer must lead to nine floats, also column by column.
void GlProgram::SetMat3(const std::string& u, const float* m9) const {
  if (int l = Location(u); l >= 0) glUniformMatrix3fv(l, 1, GL_FALSE, m9);
}

}  // namespace engine::gl
