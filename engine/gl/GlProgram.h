// GlProgram: a linked GLSL 330 core program with its uniform locations
// looked up once. Compile and link errors go to the log with the program's
// name and the driver's message; a failed program is "not valid" and every
// call on it does nothing, so one broken shader never takes the frame down.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/Math.h"

namespace engine::gl {

struct Mat4;

class GlProgram {
public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;
  GlProgram(GlProgram&& other) noexcept;
  GlProgram& operator=(GlProgram&& other) noexcept;

  // Sources without the "#version" line; it is prepended.
  bool Build(std::string name, std::string_view vertexSource, std::string_view fragmentSource);
  bool valid() const { return id_ != 0; }
  unsigned id() const { return id_; }
  const std::string& name() const { return name_; }

  void Use() const;
  // -1 for uniforms the program does not have (the driver may drop unused ones).
  int Location(const std::string& uniform) const;
  void Set(const std::string& u, float v) const;
  void Set(const std::string& u, int v) const;
  void Set(const std::string& u, Vector2 v) const;
  void Set(const std::string& u, Vector3 v) const;
  void Set(const std::string& u, Color c) const;
  void Set(const std::string& u, float x, float y, float z, float w) const;
  void Set(const std::string& u, const Mat4& m) const;
  void SetMat3(const std::string& u, const float* m9) const;

private:
  unsigned id_ = 0;
  std::string name_;
  mutable std::unordered_map<std::string, int> locations_;
};

}  // namespace engine::gl
