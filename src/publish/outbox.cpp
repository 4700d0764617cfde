/*
 * Makes room before appending, so the queue never outgrows its capacity.
 */
#include "publish/outbox.h"

namespace kova::publish {

void Outbox::Push(OutMessage message) {
  while (queue_.size() >= capacity_) {
    queue_.pop_front();
    ++dropped_;
  }
  queue_.push_back(std::move(message));
}

}  // namespace kova::publish
