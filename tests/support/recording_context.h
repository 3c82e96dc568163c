// A screen context for state tests: it records every notice and route, and
// answers pushes and dialogs from queues the test fills in.
#pragma once

#include <QVariant>
#include <deque>
#include <vector>

#include "screens/screen_context.h"

namespace venquil::test {

class RecordingContext : public ScreenContext {
 public:
  enum class Kind { push, pop, pushReplacement, replaceAll, dialog };
  struct Navigation {
    Kind kind;
    Route route;
    QVariant result;  // for pop
  };

  std::vector<ui::Notice> notices;
  std::vector<Navigation> navigations;
  // What the next pushed pages and dialogs answer; nothing when empty.
  std::deque<QVariant> pageAnswers;
  std::deque<QVariant> dialogAnswers;

  using ScreenContext::showNotice;
  void showNotice(ui::Notice notice) override { notices.push_back(std::move(notice)); }
  QCoro::Task<QVariant> push(Route route) override {
    navigations.push_back({Kind::push, std::move(route), {}});
    return answer(pageAnswers);
  }
  void pop(QVariant result) override { navigations.push_back({Kind::pop, routes::AppStartup{}, std::move(result)}); }
  QCoro::Task<QVariant> pushReplacement(Route route) override {
    navigations.push_back({Kind::pushReplacement, std::move(route), {}});
    return answer(pageAnswers);
  }
  QCoro::Task<QVariant> replaceAll(Route route) override {
    navigations.push_back({Kind::replaceAll, std::move(route), {}});
    return answer(pageAnswers);
  }
  QCoro::Task<QVariant> showDialog(Route dialog) override {
    navigations.push_back({Kind::dialog, std::move(dialog), {}});
    return answer(dialogAnswers);
  }

  [[nodiscard]] QStringList noticeTexts() const {
    QStringList texts;
    for (const auto& n : notices)
      texts << n.message;
    return texts;
  }

 private:
  static QCoro::Task<QVariant> answer(std::deque<QVariant>& answers) {
    QVariant value;
    if (!answers.empty()) {
      value = answers.front();
      answers.pop_front();
    }
    co_return value;
  }
};

}  // namespace venquil::test
