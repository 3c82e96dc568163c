// Documents of the embedded backend: the collections a cloud database would
// hold, in one table, under the access rules of access_rules.h.
#pragma once

#include "backend/document_database.h"
#include "backend/sign_in_service.h"

namespace venquil::backend::embedded {

class Engine;

class EmbeddedDocumentDatabase : public DocumentDatabase {
 public:
  // Every call acts for the account `signIn` has signed in at that moment.
  EmbeddedDocumentDatabase(Engine& engine, const SignInService& signIn) : engine_(engine), signIn_(signIn) {}

  QCoro::Task<Documents> get(QString collection, QString id) override;
  QCoro::Task<Documents> query(QString collection, FieldFilter filter) override;
  // Each row is parsed and handed to the sink on the engine's worker as it
  // is stepped: no whole-result document is ever built.
  QCoro::Task<> queryInto(QString collection, FieldFilter filter, std::shared_ptr<DocumentSink> sink) override;
  // Newest first on the engine's side, through the trail's own index.
  QCoro::Task<Documents> queryTimePage(TimePage page) override;
  QCoro::Task<> remove(QString collection, QString id) override;
  QCoro::Task<> commit(DeleteBatch batch) override;
  // One transaction per batch, every write judged by the rules of a single
  // set against the file as it was before the batch.
  QCoro::Task<> commitWrites(WriteBatch batch) override;
  // The read and the write in one immediate transaction: another program
  // on the same file waits for it, and then reads the raised counter.
  QCoro::Task<std::int64_t> raiseCounter(QString collection, QString id, QString companyId, std::int64_t floor,
                                         std::int64_t step) override;

 protected:
  QCoro::Task<> setDocument(QString collection, QString id, std::string data) override;
  // The check and the insert in one transaction.
  QCoro::Task<> createDocument(QString collection, QString id, std::string data) override;

 private:
  [[nodiscard]] QString callerUid() const;

  Engine& engine_;
  const SignInService& signIn_;
};

}  // namespace venquil::backend::embedded
