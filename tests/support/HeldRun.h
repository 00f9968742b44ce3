#pragma once
// A run (the deployment agent's writing of the tools) that counts as ended
// only once the test releases it: a build or an export started meanwhile
// waits before makesis runs, so that commands and changes land mid-job.
//
//   auto released = std::make_shared<std::atomic<bool>>(false);
//   buildui::hooks.runAmbrik = cvtest::heldAmbrik(released, 1);
//   ... start the job, act ... ; *released = true;

#include "platform/desktop/ProgramLauncher.h"
#include "shell/desktop/Companions.h"

#include <atomic>
#include <functional>
#include <memory>

namespace cvtest {

class HeldRun : public desktop::StartedRun
{
public:
    HeldRun(std::shared_ptr<desktop::StartedRun> run, std::shared_ptr<std::atomic<bool>> released)
        : m_run(std::move(run)), m_released(std::move(released))
    {
    }
    qint64 processId() const override { return m_run ? m_run->processId() : 0; }
    bool waitForEnd(int ms) override { return *m_released && (!m_run || m_run->waitForEnd(ms)); }

private:
    std::shared_ptr<desktop::StartedRun> m_run;
    std::shared_ptr<std::atomic<bool>> m_released;
};

// The real agent writing the tools of platform, held until released.
inline std::function<std::shared_ptr<desktop::StartedRun>()> heldAmbrik(std::shared_ptr<std::atomic<bool>> released,
                                                                       int platform)
{
    return [released, platform] {
        return std::shared_ptr<desktop::StartedRun>(
            std::make_shared<HeldRun>(Module1::RunAmbrik(platform), released));
    };
}

} // namespace cvtest
