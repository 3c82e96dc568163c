/*
 * Turns routes into widgets through the factory and hands them to the navigator, whose task goes
 * back to the caller. The navigator is held by a guarded pointer that becomes null when it is
 * destroyed; from then on notices and pops do nothing, and calls that return a task give an empty
 * QVariant.
 */
#include "screens/navigator_context.h"

#include <QDialog>

#include "ui/notices.h"

namespace venquil {

NavigatorContext::NavigatorContext(ui::Navigator* navigator, ViewFactory factory)
    : navigator_(navigator), factory_(std::move(factory)) {}

QCoro::Task<QVariant> NavigatorContext::nothing() { co_return QVariant(); }

void NavigatorContext::showNotice(ui::Notice notice) {
  if (navigator_) ui::Notices::of(navigator_)->show(std::move(notice));
}

QCoro::Task<QVariant> NavigatorContext::push(Route route) {
  // Checked before the factory runs, so no view is made without a navigator to take it.
  if (!navigator_) return nothing();
  return navigator_->push(factory_(route, *this));
}

void NavigatorContext::pop(QVariant result) {
  if (navigator_) navigator_->pop(result);
}

QCoro::Task<QVariant> NavigatorContext::pushReplacement(Route route) {
  if (!navigator_) return nothing();
  return navigator_->pushReplacement(factory_(route, *this));
}

QCoro::Task<QVariant> NavigatorContext::replaceAll(Route route) {
  if (!navigator_) return nothing();
  return navigator_->replaceAll(factory_(route, *this));
}

QCoro::Task<QVariant> NavigatorContext::showDialog(Route dialog) {
  if (!navigator_) return nothing();
  auto* view = qobject_cast<QDialog*>(factory_(dialog, *this));
  if (view == nullptr) return nothing();
  return navigator_->showDialog(view);
}

}  // namespace venquil
