/*
 * Keeps a list of handlers per name and calls them when that name is published. SendNotification
 * finds the name's Notifier in the map and has it run the list it holds at that moment. Adding or
 * removing a handler copies that list, changes the copy and swaps it in, so a list being walked is
 * not altered.
 */
#include "state/NotificationCenter.h"

#include <algorithm>

const EventArgs& EventArgs::Empty() {
  static const EventArgs empty;
  return empty;
}

void Notifier::AddEventHandler(const EventHandler& handler) {
  if (!handler) return;
  auto current = _handler.load();
  std::shared_ptr<const HandlerList> next;
  // A failed exchange loads the list another thread stored into current, so the retry copies that
  // one and neither change is lost.
  do {
    auto list = current ? std::make_shared<HandlerList>(*current) : std::make_shared<HandlerList>();
    list->push_back(handler);
    next = std::move(list);
  } while (!_handler.compare_exchange_weak(current, next));
}

void Notifier::RemoveEventHandler(const EventHandler& handler) {
  auto current = _handler.load();
  std::shared_ptr<const HandlerList> next;
  do {
    if (!current) return;
    auto last = std::find(current->rbegin(), current->rend(), handler);
    if (last == current->rend()) return;
    if (current->size() == 1) {
      // The last handler leaves null rather than an empty list, which is what Execute and
      // HandlerCount test for.
      next = nullptr;
    } else {
      auto list = std::make_shared<HandlerList>(*current);
      // Turns the reverse position into a forward index: in [A, B, A], removing A finds the last
      // one, the distance to rend is 3, and index 2 is erased.
      list->erase(list->begin() + (std::distance(last, current->rend()) - 1));
      next = std::move(list);
    }
  } while (!_handler.compare_exchange_weak(current, next));
}

void Notifier::Execute(const std::any& sender, const EventArgs& eventArgs) const {
  const auto handlers = _handler.load();
  if (!handlers) return;
  for (const auto& handler : *handlers) handler(sender, eventArgs);
}

std::size_t Notifier::HandlerCount() const {
  const auto handlers = _handler.load();
  return handlers ? handlers->size() : 0;
}

NotificationCenter& NotificationCenter::GetInstance() {
  static NotificationCenter instance;
  return instance;
}

void NotificationCenter::AddNotificationHandler(const std::string& name, const EventHandler& handler) {
  // A new name gets a null entry here, filled just below.
  auto& notifier = _eventMap[name];
  if (!notifier) notifier = std::make_shared<Notifier>();
  notifier->AddEventHandler(handler);
}

void NotificationCenter::RemoveNotificationHandler(const std::string& name, const EventHandler& handler) {
  auto found = _eventMap.find(name);
  if (found != _eventMap.end()) found->second->RemoveEventHandler(handler);
}

void NotificationCenter::SendNotification(const std::string& name) {
  SendNotification(name, std::any{}, EventArgs::Empty());
}

void NotificationCenter::SendNotification(const std::string& name, const std::any& sender) {
  SendNotification(name, sender, EventArgs::Empty());
}

void NotificationCenter::SendNotification(const std::string& name, const std::any& sender, const EventArgs& eventArgs) {
  auto found = _eventMap.find(name);
  if (found == _eventMap.end()) return;
  const std::shared_ptr<Notifier> notifier = found->second;
  notifier->Execute(sender, eventArgs);
}

void NotificationCenter::ClearNotificationByName(const std::string& name) { _eventMap.erase(name); }
