// NotificationCenter: a process-wide publish/subscribe hub keyed by any
// notification name. Handlers registered under a name are called
// synchronously, in registration order, with the sender and the event
// arguments of each publication.
//
// Handlers are CallBacks (see MyEventCenter.h), so a handler built anew from
// the same target and method removes the one that was registered.
//
// Publishing and the name map belong to the main thread. Registration and
// removal on one Notifier may race with each other: the handler list is an
// immutable snapshot swapped in with compare-and-swap, so a publication in
// progress keeps calling the list it started with.
#pragma once
#include <any>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/MyEventCenter.h"

// Predefined notification names.
struct Notification {
  static constexpr const char* BagUpdate = "BagUpdate";
  static constexpr const char* WalletUpdate = "WalletUpdate";
  static constexpr const char* WalletDefaultUpdate = "WalletDefaultUpdate";
  static constexpr const char* WalletDiamondUpdate = "WalletDiamondUpdate";
};

// Base of the arguments a publication carries; derive to carry data.
class EventArgs {
public:
  virtual ~EventArgs() = default;
  // The shared instance that stands for "no arguments".
  static const EventArgs& Empty();
};

// A handler: (sender, event arguments). The sender is empty when none was given.
using EventHandler = CallBack<const std::any&, const EventArgs&>;

// The handlers of one name.
class Notifier {
public:
  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Appends `handler`; registering it again makes it run once more per call.
  // An absent handler adds nothing.
  void AddEventHandler(const EventHandler& handler);
  // Removes the most recent registration equal to `handler`, if any.
  void RemoveEventHandler(const EventHandler& handler);
  // Calls the handlers as registered when the call begins. A handler that
  // throws stops the rest, and the exception reaches the caller.
  void Execute(const std::any& sender, const EventArgs& eventArgs) const;

  std::size_t HandlerCount() const;

private:
  using HandlerList = std::vector<EventHandler>;
  // Null while no handler is registered.
  std::atomic<std::shared_ptr<const HandlerList>> _handler;
};

class NotificationCenter {
public:
  // The shared instance, created with an empty map on the first call.
  static NotificationCenter& GetInstance();

  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  void AddNotificationHandler(const std::string& name, const EventHandler& handler);
  // Removes the most recent registration; unknown names and handlers are ignored.
  void RemoveNotificationHandler(const std::string& name, const EventHandler& handler);

  // Calls the handlers of `name`; a name nobody registered does nothing.
  void SendNotification(const std::string& name);
  void SendNotification(const std::string& name, const std::any& sender);
  void SendNotification(const std::string& name, const std::any& sender, const EventArgs& eventArgs);

  // Forgets the name and all its handlers; a later registration starts afresh.
  void ClearNotificationByName(const std::string& name);

private:
  NotificationCenter() = default;

  // Shared so that a handler clearing its own name mid-publication does not
  // destroy the Notifier that is calling it.
  std::unordered_map<std::string, std::shared_ptr<Notifier>> _eventMap;
};
