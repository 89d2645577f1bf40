/*
 * Puts triangle geometry into OpenGL buffers and draws it, either uploaded once with indices or
 * refilled for each draw. Both classes describe their vertex layout once, in a vertex array
 * object, so that drawing needs little more than binding it. Attributes 0, 1 and 2 are position,
 * normal and uv for a mesh, and position, colour and uv for a stream, and shaders must match that.
 * A current GL context is needed for construction with data, drawing and destruction of what was
 * created.
 */
#include "engine/gl/GlBuffers.h"

#include <epoxy/gl.h>

#include <cstddef>

namespace engine::gl {

GlMesh::GlMesh(const MeshData& data) {
  boundsMin = data.boundsMin;
  boundsMax = data.boundsMax;
  // The bounds are copied even for an empty mesh. Its handles stay 0, which makes Draw and the
  // destructor do nothing.
  if (data.empty()) return;
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ebo_);
  // The vertex array must be bound first: it records the index buffer binding and the attribute
  // setup that follow.
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
               data.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
               data.indices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // The pointer argument is a byte offset into the buffer bound to GL_ARRAY_BUFFER at this moment,
  // and the stride steps over the whole vertex.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
  // Unbinding keeps later index buffer bindings elsewhere from changing this mesh's vertex array.
  glBindVertexArray(0);
  count_ = static_cast<int>(data.indices.size());
}

GlMesh::~GlMesh() {
  if (ebo_) glDeleteBuffers(1, &ebo_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

void GlMesh::Draw() const {
  if (!vao_) return;
  glBindVertexArray(vao_);
  // With an index buffer recorded in the vertex array, nullptr means offset 0 in it. The index
  // type must match the uint32_t data uploaded above.
  glDrawElements(GL_TRIANGLES, count_, GL_UNSIGNED_INT, nullptr);
}

GlStream::GlStream() {
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  // The attributes refer to this buffer object, not to its current storage, so DrawTriangles can
  // reallocate the storage without describing the layout again.
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(StreamVertex),
                        reinterpret_cast<void*>(offsetof(StreamVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(StreamVertex),
                        reinterpret_cast<void*>(offsetof(StreamVertex, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(StreamVertex),
                        reinterpret_cast<void*>(offsetof(StreamVertex, uv)));
  glBindVertexArray(0);
}

GlStream::~GlStream() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

void GlStream::DrawTriangles(const std::vector<StreamVertex>& v) {
  if (v.empty()) return;
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t bytes = v.size() * sizeof(StreamVertex);
  // Doubling leaves room to grow. At 36 bytes a vertex, 300 vertices need 10800 bytes and reserve
  // 21600, so a later batch of 500 (18000) fits. capacity_ starts at 0, so the first batch that is
  // not empty allocates.
  if (bytes > capacity_) {
    capacity_ = bytes * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
  } else {
    // Orphaning keeps the driver from waiting on last frame's draw.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
  }
  // Fills just the part in use; the draw count below keeps the undefined rest from being read.
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), v.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
}

}  // namespace engine::gl
