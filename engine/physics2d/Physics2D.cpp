/*
 * Finds overlapping collider pairs in each fixed step and tells both sides when contact begins or
 * ends. Simulate moves the bodies, builds boxes, sweeps them into a new contact list and merges
 * that with the list of the previous step. The shared state must be up to date before a handler
 * runs, because handlers can re-enter through RemoveCollider and change it. Contacts stay sorted
 * by key, which both the merge and FindContact depend on.
 */
#include "engine/physics2d/Physics2D.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace engine {

// Body types may be written by name or number in documents.
template <>
bool ReadValue<RigidbodyType2D>(const nlohmann::json& j, RigidbodyType2D& out, LoadContext& ctx,
                                const std::string& field) {
  // The position in this list is the enum value, so its order must match the numbers. An unknown
  // name or a number such as 3 falls through to Fail and leaves out unchanged.
  static const char* const kNames[] = {"dynamic", "kinematic", "static"};
  if (j.is_number_integer()) {
    const int v = j.get<int>();
    if (v >= 0 && v <= 2) {
      out = static_cast<RigidbodyType2D>(v);
      return true;
    }
  } else if (j.is_string()) {
    std::string s = j.get<std::string>();
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    for (int i = 0; i < 3; ++i)
      if (s == kNames[i]) {
        out = static_cast<RigidbodyType2D>(i);
        return true;
      }
  }
  ctx.Fail("field \"" + field + "\" needs \"Dynamic\", \"Kinematic\" or \"Static\" (or 0, 1, 2)");
  return false;
}

namespace {

struct Contact {
  uint64_t key = 0;
  ObjectRef<Collider2D> a;  // the collider with the smaller instance id
  ObjectRef<Collider2D> b;
  float orderX = 0.0f;   // where along x the pair began to overlap
  // False only between the sweep that finds the pair and its turn in the enter loop. A pair
  // dropped in that time gets no exit either.
  bool entered = false;  // its enter has been delivered
};

struct State {
  // Raw pointers, so a collider must leave through RemoveCollider before it ceases to exist.
  std::vector<Collider2D*> colliders;  // registration order
  std::vector<Rigidbody2D*> bodies;
  std::vector<Contact> contacts;  // sorted by key
};

State& state() {
  static State s;
  return s;
}

// Gives the same key for either argument order: ids 7 and 3 both ways put 3 in the upper 32 bits
// and 7 in the lower.
uint64_t PairKey(const Collider2D* x, const Collider2D* y) {
  auto ix = static_cast<uint32_t>(x->GetInstanceID());
  auto iy = static_cast<uint32_t>(y->GetInstanceID());
  if (ix > iy) std::swap(ix, iy);
  return (static_cast<uint64_t>(ix) << 32) | iy;
}

bool Dying(const Component* c) {
  return !c->alive() || c->destroyPending() || !c->gameObject() || c->gameObject()->destroyPending();
}

// The body that makes a collider move, if it takes part; `blocked` when the
// collider hangs on a body that is switched off.
Rigidbody2D* ActiveBody(const Collider2D* c, bool& blocked) {
  // A null result has two meanings: with blocked false there is no body and the collider still
  // takes part, while with blocked true it must be left out.
  blocked = false;
  Rigidbody2D* rb = c->attachedRigidbody();
  if (!rb) return nullptr;
  if (!rb->simulated || !rb->isActiveAndEnabled()) {
    blocked = true;
    return nullptr;
  }
  return rb;
}

void Deliver(Collider2D* self, Collider2D* other, bool enter) {
  // Snapshot first: a handler may add, remove or destroy components.
  std::vector<ObjectRef<Behaviour>> receivers;
  auto collect = [&](GameObject* go) {
    if (!go) return;
    for (Behaviour* b : go->GetComponents<Behaviour>()) receivers.emplace_back(b);
  };
  GameObject* own = self->gameObject();
  collect(own);
  // A body on the collider's own object is skipped here, or its behaviours would be told twice.
  if (Rigidbody2D* rb = self->attachedRigidbody(); rb && rb->gameObject() != own) collect(rb->gameObject());
  ObjectRef<Collider2D> otherRef(other);
  for (auto& ref : receivers) {
    Behaviour* b = ref.get();
    if (!b || Dying(b) || !b->enabled()) continue;
    // Checked before each call, because the previous handler may have destroyed the other
    // collider.
    if (!otherRef) return;
    if (enter)
      b->OnTriggerEnter2D(other);
    else
      b->OnTriggerExit2D(other);
  }
}

void DeliverPair(const Contact& c, bool enter) {
  Collider2D* a = c.a.get();
  Collider2D* b = c.b.get();
  if (!a || !b) return;
  Deliver(a, b, enter);
  // The first side's handlers may have destroyed either collider, so both references are read
  // again.
  a = c.a.get();
  b = c.b.get();
  if (!a || !b) return;
  Deliver(b, a, enter);
}

Contact* FindContact(uint64_t key) {
  auto& list = state().contacts;
  auto it = std::lower_bound(list.begin(), list.end(), key, [](const Contact& c, uint64_t k) { return c.key < k; });
  return (it != list.end() && it->key == key) ? &*it : nullptr;
}

// Equal positions fall back to the key, which keeps the order of reports repeatable.
bool ByOrder(const Contact& x, const Contact& y) { return x.orderX != y.orderX ? x.orderX < y.orderX : x.key < y.key; }

struct Item {
  Bounds2D box;
  Collider2D* collider;
  Rigidbody2D* body;
};

}  // namespace

void Physics2D::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ComponentRegistry::Register<BoxCollider2D>("BoxCollider2D")
      .Field("size", &BoxCollider2D::size)
      .Field("offset", &Collider2D::offset)
      .Field("isTrigger", &Collider2D::isTrigger);
  ComponentRegistry::Register<Rigidbody2D>("Rigidbody2D")
      .Field("bodyType", &Rigidbody2D::bodyType)
      .Field("simulated", &Rigidbody2D::simulated)
      .Field("gravityScale", &Rigidbody2D::gravityScale)
      .Field("velocity", &Rigidbody2D::velocity);
  World::Get().AddSystem(FramePhase::FixedStep, [] { Simulate(); });
}

void Physics2D::AddCollider(Collider2D* collider) {
  auto& list = state().colliders;
  if (std::find(list.begin(), list.end(), collider) == list.end()) list.push_back(collider);
}

void Physics2D::RemoveCollider(Collider2D* collider) {
  State& s = state();
  s.colliders.erase(std::remove(s.colliders.begin(), s.colliders.end(), collider), s.colliders.end());
  // End its contacts now, while both colliders still exist; removed from the
  // list before anyone hears of it so that handlers see the new state.
  std::vector<Contact> ended;
  auto isMine = [&](const Contact& c) { return c.a.get() == collider || c.b.get() == collider; };
  // A pair whose enter was not yet delivered is dropped silently, so no exit comes without an
  // enter.
  for (const Contact& c : s.contacts)
    if (isMine(c) && c.entered) ended.push_back(c);
  s.contacts.erase(std::remove_if(s.contacts.begin(), s.contacts.end(), isMine), s.contacts.end());
  for (const Contact& c : ended) DeliverPair(c, false);
}

void Physics2D::AddBody(Rigidbody2D* body) {
  auto& list = state().bodies;
  if (std::find(list.begin(), list.end(), body) == list.end()) list.push_back(body);
}

void Physics2D::RemoveBody(Rigidbody2D* body) {
  auto& list = state().bodies;
  list.erase(std::remove(list.begin(), list.end(), body), list.end());
}

// A pair that the current pass found but has not yet announced counts as not touching.
bool Physics2D::IsTouching(const Collider2D* a, const Collider2D* b) {
  if (!a || !b || a == b) return false;
  const Contact* c = FindContact(PairKey(a, b));
  return c && c->entered;
}

int Physics2D::contactCount() {
  int n = 0;
  for (const Contact& c : state().contacts) n += c.entered ? 1 : 0;
  return n;
}

void Physics2D::Simulate() {
  State& s = state();
  const float dt = Time::fixedDeltaTime;

  {
    // Works on a copy of references, so a change to the body list during the loop does no harm.
    std::vector<ObjectRef<Rigidbody2D>> bodies(s.bodies.begin(), s.bodies.end());
    for (auto& ref : bodies)
      if (Rigidbody2D* rb = ref.get(); rb && rb->simulated && rb->isActiveAndEnabled()) rb->Step(dt, gravity);
  }

  std::vector<Item> items;
  items.reserve(s.colliders.size());
  for (Collider2D* c : s.colliders) {
    if (Dying(c) || !c->isActiveAndEnabled()) continue;
    bool blocked = false;
    Rigidbody2D* rb = ActiveBody(c, blocked);
    if (blocked) continue;
    items.push_back({c->bounds(), c, rb});
  }
  // The sweep needs boxes in order of left edge; ids settle ties so that the result does not
  // depend on registration order.
  std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
    return x.box.min.x != y.box.min.x ? x.box.min.x < y.box.min.x
                                      : x.collider->GetInstanceID() < y.collider->GetInstanceID();
  });

  // Sort and sweep along x: `open` holds the boxes whose x range still
  // reaches the current box's left edge.
  std::vector<Contact> now;
  std::vector<const Item*> open;
  for (const Item& item : items) {
    // Boxes [0,2], [1,3] and [2,4] pair the first with the second and the second with the third.
    // At left edge 2 the first is dropped, since only touching is no overlap.
    open.erase(std::remove_if(open.begin(), open.end(), [&](const Item* o) { return o->box.max.x <= item.box.min.x; }),
               open.end());
    for (const Item* o : open) {
      // The x ranges are already known to meet, so only y is tested.
      if (!(item.box.min.y < o->box.max.y && o->box.min.y < item.box.max.y)) continue;
      if (!item.collider->isTrigger && !o->collider->isTrigger) continue;
      if (!item.body && !o->body) continue;
      if (item.body && item.body == o->body) continue;
      Contact c;
      c.key = PairKey(item.collider, o->collider);
      const bool itemFirst = item.collider->GetInstanceID() < o->collider->GetInstanceID();
      c.a = ObjectRef<Collider2D>(itemFirst ? item.collider : o->collider);
      c.b = ObjectRef<Collider2D>(itemFirst ? o->collider : item.collider);
      // The later left edge is where the overlap starts: 1 for boxes [0,2] and [1,3].
      c.orderX = item.box.min.x;
      now.push_back(std::move(c));
    }
    open.push_back(&item);
  }
  std::sort(now.begin(), now.end(), [](const Contact& x, const Contact& y) { return x.key < y.key; });

  std::vector<Contact> exits;
  std::vector<Contact> enters;
  {
    // Walks both key-sorted lists together. Old keys 1 and 3 against new keys 2 and 3 make 1 an
    // exit and 2 an enter, while 3 carries over.
    auto oldIt = s.contacts.begin();
    for (Contact& c : now) {
      while (oldIt != s.contacts.end() && oldIt->key < c.key) {
        if (oldIt->entered) exits.push_back(*oldIt);
        ++oldIt;
      }
      if (oldIt != s.contacts.end() && oldIt->key == c.key) {
        // A lasting contact keeps its entered flag, so it is not announced again, and its original
        // place in the order.
        c.entered = oldIt->entered;
        c.orderX = oldIt->orderX;
        ++oldIt;
      }
      if (!c.entered) enters.push_back(c);
    }
    for (; oldIt != s.contacts.end(); ++oldIt)
      if (oldIt->entered) exits.push_back(*oldIt);
  }
  // Replaced before any handler runs: a collider disabled by an exit handler then ends only
  // current contacts, and the exits collected above are not reported twice.
  s.contacts = std::move(now);

  std::stable_sort(exits.begin(), exits.end(), ByOrder);
  std::stable_sort(enters.begin(), enters.end(), ByOrder);
  for (const Contact& c : exits) DeliverPair(c, false);
  for (const Contact& c : enters) {
    // An earlier handler may have switched either collider off.
    Contact* live = FindContact(c.key);
    if (!live || live->entered) continue;
    // Marked before delivery, so that a handler that disables a collider makes RemoveCollider send
    // the matching exit. The pointer is not used afterwards, since handlers may change the list.
    live->entered = true;
    DeliverPair(c, true);
  }
}

}  // namespace engine
