// Several SDK task futures presented as one: ready when all are.
#pragma once

#include <ZorvImageSdk/Threading.h>

#include <vector>

namespace QorLib::Sdk {

// Made with ZorvImageSdk::makeShared. Empty entries count as finished.
class MultiFuture : public ZorvImageSdk::Object<ZorvImageSdk::Platform::ITaskFuture> {
public:
    using FuturePtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::ITaskFuture>;

    explicit MultiFuture(std::vector<FuturePtr> futures) : m_futures(std::move(futures)) {}

    // The first state, in order, that is not finished; finished when all are.
    ZorvImageSdk::Platform::TaskStatus status() const override;
    // The first failure among the futures, else success.
    ZorvImageSdk::Result error() const override;
    // Waits for every future in order; the last state that is not finished, else finished.
    ZorvImageSdk::Platform::TaskStatus wait() override;

private:
    std::vector<FuturePtr> m_futures;
};

} // namespace QorLib::Sdk
