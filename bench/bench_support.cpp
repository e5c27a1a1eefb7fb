/*
 * Runs the driver on one fake, built on first use and shared by the whole process, whose replies
 * each setter replaces.
 */
#include "bench_support.h"

#include <cstdlib>

#include "fake_visa.h"
#include "vq4210-4220.h"

namespace vq::bench {
namespace {

test::FakeVisa &Scripted() {
    static test::FakeVisa fake;
    return fake;
}

}  // namespace

void ConnectToScriptedVisa() {
    // Replaces earlier replies, so callers set their own after connecting.
    SetScriptedReply("VQ Instruments,VQ4220,SN0001,1.0\n");
    test::UseFakeVisa(&Scripted());
    if (vq4210_init() != 0) std::abort();
}

void SetScriptedReply(std::string reply) { SetScriptedReplies({std::move(reply)}); }

void SetScriptedReplies(std::vector<std::string> replies) { Scripted().RepeatReplies(std::move(replies)); }

}  // namespace vq::bench
