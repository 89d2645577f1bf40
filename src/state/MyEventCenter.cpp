/*
 * Keeps the table of listeners per event type and enforces that the listeners of a type share one
 * form. The class's templates turn argument types into a ListenerForm and erase the CallBack's
 * type; the functions here work on that form and the stored key alone. An add runs CheckAdding,
 * then AppendListener; a remove runs CheckRemoving, RemoveLastEqual and OnListenerRemoved in that
 * order. A broadcast takes a snapshot and calls the listeners from it, not from the table.
 */
#include "state/MyEventCenter.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <map>

#include "engine/core/EnumNames.h"

namespace {
constexpr engine::EnumName<MyEventType> kMyEventTypeNames[] = {{MyEventType::ADEvent, "ADEvent"}};
}  // namespace

std::string MyEventTypeName(MyEventType type) { return engine::NameOf(type, kMyEventTypeNames); }

namespace event_center_detail {

std::string DemangledName(const std::type_info& type) {
  int status = 0;
  // The buffer comes from malloc, so it is copied into name and then released with std::free,
  // which accepts null when demangling failed.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  return name;
}

}  // namespace event_center_detail

// The entry of one event type. `form` is that of its listeners and is null
// while there are none (an entry made by adding an absent listener).
struct MyEventCenter::Entry {
  const ListenerForm* form = nullptr;
  std::vector<StoredListener> listeners;
};

// The table exists from first use for the life of the process; a function
// local keeps it usable from other static initialisers.
std::map<MyEventType, MyEventCenter::Entry>& MyEventCenter::m_EventTable() {
  static std::map<MyEventType, Entry> table;
  return table;
}

void MyEventCenter::CheckAdding(MyEventType eventType, const ListenerForm& form) {
  Entry& entry = m_EventTable()[eventType];
  // The empty test must come first: an entry just created by the lookup above still has a null
  // form.
  if (!entry.listeners.empty() && entry.form->id != form.id) {
    throw EventCenterException(
        fmt::format("尝试为事件{0}添加不同类型的委托，当前事件所对应的委托是{1}，要添加的委托类型为{2}",
                    MyEventTypeName(eventType), entry.form->name, form.name));
  }
}

void MyEventCenter::CheckRemoving(MyEventType eventType, const ListenerForm& form) {
  auto& table = m_EventTable();
  auto found = table.find(eventType);
  if (found == table.end()) {
    throw EventCenterException(fmt::format("移除监听错误：没有事件码{0}", MyEventTypeName(eventType)));
  }
  const Entry& entry = found->second;
  if (entry.listeners.empty()) {
    throw EventCenterException(fmt::format("移除监听错误：事件{0}没有对应的委托", MyEventTypeName(eventType)));
  }
  if (entry.form->id != form.id) {
    throw EventCenterException(
        fmt::format("移除监听错误：尝试为事件{0}移除不同类型的委托，当前委托类型为{1}，要移除的委托类型为{2}",
                    MyEventTypeName(eventType), entry.form->name, form.name));
  }
}

void MyEventCenter::AppendListener(MyEventType eventType, const ListenerForm& form, StoredListener listener) {
  Entry& entry = m_EventTable()[eventType];
  // The first listener fixes the form, which points at a static in FormOf and so outlives the
  // entry.
  if (entry.listeners.empty()) entry.form = &form;
  entry.listeners.push_back(std::move(listener));
}

void MyEventCenter::RemoveLastEqual(MyEventType eventType, const ListenerKey& key) {
  auto& table = m_EventTable();
  auto found = table.find(eventType);
  if (found == table.end()) return;
  auto& listeners = found->second.listeners;
  for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
    if (it->key == key) {
      // A reverse iterator's base() is one past its element, so stepping on first yields the
      // element itself. With A, B, A stored, removing A leaves A, B.
      listeners.erase(std::next(it).base());
      return;
    }
  }
}

void MyEventCenter::OnListenerRemoved(MyEventType eventType) {
  auto& table = m_EventTable();
  auto found = table.find(eventType);
  // Dropping the entry matters to Broadcast: a missing entry is silent, an empty one raises.
  if (found != table.end() && found->second.listeners.empty()) table.erase(found);
}

std::vector<std::shared_ptr<const void>> MyEventCenter::ListenersForBroadcast(MyEventType eventType,
                                                                              const ListenerForm& form) {
  auto& table = m_EventTable();
  auto found = table.find(eventType);
  if (found == table.end()) return {};
  const Entry& entry = found->second;
  if (entry.listeners.empty() || entry.form->id != form.id) {
    throw EventCenterException(fmt::format("广播事件错误：事件{0}对应委托具有不同的类型", MyEventTypeName(eventType)));
  }
  // A copy, so that listeners changing the table during the broadcast change
  // only the next one.
  std::vector<std::shared_ptr<const void>> snapshot;
  snapshot.reserve(entry.listeners.size());
  // Sharing ownership keeps a CallBack alive until its turn even when an earlier listener removes
  // it.
  for (const auto& listener : entry.listeners) snapshot.push_back(listener.callBack);
  return snapshot;
}

void MyEventCenter::Clear() { m_EventTable().clear(); }
