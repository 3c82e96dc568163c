#include "ui/navigator.h"

#include <qcoro/qcorosignal.h>
#include <QDialog>
#include <QPointer>
#include <QStackedLayout>

#include "ui/dialogs.h"

namespace venquil::ui {

namespace {
constexpr const char* kDialogValue = "venquilDialogValue";
}

// One pending push: fires once with the page's result.
class PageCompletion : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void complete(const QVariant& result) {
    if (done_) return;
    done_ = true;
    Q_EMIT completed(result);
  }

 Q_SIGNALS:
  void completed(const QVariant& result);

 private:
  bool done_ = false;
};

Navigator::Navigator(QWidget* parent) : QWidget(parent), layout_(new QStackedLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator() {
  // Whoever still waits hears nothing more: their pages are going too.
  for (auto& entry : entries_) {
    if (entry.completion) entry.completion->complete({});
  }
}

Navigator* Navigator::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) {
      if (nav != widget) return nav;
    }
  }
  return nullptr;
}

PageCompletion* Navigator::addPage(QWidget* page) {
  auto* completion = new PageCompletion(this);
  // A page that chose where typing goes (its first field, say) keeps that
  // choice; any other takes the keys itself, so Esc works at once. The
  // choice is read first: joining the stack forgets it, and the stack would
  // hand the focus to the page's first button.
  const QPointer<QWidget> chosen = page->focusWidget();
  layout_->addWidget(page);
  layout_->setCurrentWidget(page);
  entries_.push_back({page, completion});
  if (chosen && chosen != page && page->isAncestorOf(chosen) && chosen->isEnabled()) {
    chosen->setFocus();
  } else {
    page->setFocus();
  }
  return completion;
}

void Navigator::removeTop(const QVariant& result) {
  Entry entry = entries_.back();
  entries_.pop_back();
  if (entry.page) {
    layout_->removeWidget(entry.page);
    entry.page->hide();
    // Later: the page's own code may be what asked for the pop.
    entry.page->deleteLater();
  }
  if (entry.completion) entry.completion->complete(result);
}

QCoro::Task<QVariant> Navigator::awaitCompletion(QPointer<PageCompletion> completion) {
  const auto result = co_await qCoro(completion.data(), &PageCompletion::completed);
  if (completion) completion->deleteLater();
  co_return result;
}

QCoro::Task<QVariant> Navigator::push(QWidget* page) {
  PageCompletion* completion = addPage(page);
  Q_EMIT stackChanged();
  return awaitCompletion(completion);
}

bool Navigator::pop(const QVariant& result) {
  if (!canPop()) return false;
  removeTop(result);
  if (QWidget* page = top()) {
    layout_->setCurrentWidget(page);
    page->setFocus();
  }
  Q_EMIT stackChanged();
  return true;
}

QCoro::Task<QVariant> Navigator::pushReplacement(QWidget* page, const QVariant& result) {
  PageCompletion* completion = addPage(page);
  if (entries_.size() > 1) {
    // The new page is already on top; take out the one beneath it.
    Entry replaced = entries_[entries_.size() - 2];
    entries_.erase(entries_.end() - 2);
    if (replaced.page) {
      layout_->removeWidget(replaced.page);
      replaced.page->hide();
      replaced.page->deleteLater();
    }
    if (replaced.completion) replaced.completion->complete(result);
  }
  Q_EMIT stackChanged();
  return awaitCompletion(completion);
}

QCoro::Task<QVariant> Navigator::replaceAll(QWidget* page) {
  while (!entries_.empty())
    removeTop({});
  PageCompletion* completion = addPage(page);
  Q_EMIT stackChanged();
  return awaitCompletion(completion);
}

QWidget* Navigator::top() const { return entries_.empty() ? nullptr : entries_.back().page.data(); }

QCoro::Task<QVariant> Navigator::showDialog(QDialog* dialog) {
  // The dialog belongs to the page it was asked from: when that page goes,
  // the dialog goes with it and the wait ends with nothing.
  QWidget* owner = top() != nullptr ? top() : this;
  // Kit dialogs lay themselves over the window, on a scrim, whether or not
  // they were made with a parent; other dialogs become window-modal dialogs
  // of the page.
  if (auto* kit = qobject_cast<Dialog*>(dialog); kit != nullptr && !kit->isOverlay()) {
    kit->setOverlayHost(owner->window());
    const QPointer<Dialog> guard(kit);
    connect(owner, &QObject::destroyed, kit, [guard] {
      if (!guard) return;
      guard->hide();
      guard->deleteLater();
    });
  } else if (dialog->parentWidget() == nullptr) {
    dialog->setParent(owner, dialog->windowFlags());
  }
  auto* completion = new PageCompletion(this);
  connect(dialog, &QDialog::finished, completion, [completion, dialog] {
    completion->complete(dialog->property(kDialogValue));
    dialog->deleteLater();
  });
  connect(dialog, &QObject::destroyed, completion, [completion] { completion->complete({}); });
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  return awaitCompletion(completion);
}

void closeDialog(QDialog* dialog, const QVariant& value) {
  dialog->setProperty(kDialogValue, value);
  dialog->accept();
}

}  // namespace venquil::ui

#include "navigator.moc"
