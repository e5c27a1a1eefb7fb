/*
 * Recalls a user store through the session into a buffer of VQ4210_ARB_POINTS codes, either with
 * the header of the reply or without it.
 */
#include "front/store_header.h"

#include "front/outcome.h"

namespace vq::front {

RecalledStore RecallStore(vq42xx_session session, int number) {
    RecalledStore store{std::vector<int>(VQ4210_ARB_POINTS), {}};
    struct vq42xx_store_info info {};
    Expect("vq42xx_recall", vq42xx_recall(session, number, store.codes.data(), &info));
    store.header = {info.name, info.frequency, {info.amplitude, info.offset}};
    return store;
}

RecalledStore RecallCodes(vq42xx_session session, int number) {
    RecalledStore store{std::vector<int>(VQ4210_ARB_POINTS), {}};
    Expect("vq42xx_ArbRecall", vq42xx_ArbRecall(session, number, store.codes.data()));
    return store;
}

// Recalls the whole store and drops the samples, so it costs as much as RecallStore.
StoreHeader ReadStoreHeader(vq42xx_session session, int number) { return RecallStore(session, number).header; }

}  // namespace vq::front
