/*
 * Stands in for animation: both calls record the request, then run the animation block at once,
 * then call the completion with finished = true. A request is recorded even if its block throws.
 */
#include "platform/uikit/UIViewAnimator.h"

#include "platform/uikit/UIView.h"

namespace platform {

void UIViewAnimator::record(AnimationRecord r) {
    // Once more than 256 records are held, the oldest drop from the front.
    records_.push_back(std::move(r));
    while (records_.size() > 256) records_.pop_front();
}

void UIViewAnimator::animate(double duration, double delay, unsigned long options,
                             const std::function<void()>& animations, const std::function<void(bool)>& completion) {
    record({AnimationRecord::Kind::animate, duration, delay, options, {}});
    if (animations) animations();
    if (completion) completion(true);
}

void UIViewAnimator::transition(const UIView& view, double duration, unsigned long options,
                                const std::function<void()>& animations, const std::function<void(bool)>& completion) {
    // A transition stores the view's role, not the view, so the record keeps no reference to the
    // view.
    record({AnimationRecord::Kind::transition, duration, 0, options, view.role});
    if (animations) animations();
    if (completion) completion(true);
}

}  // namespace platform
