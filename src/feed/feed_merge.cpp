#include "feed/feed_merge.h"

#include "feed/feed_merge_job.h"

namespace brindle {

bool MERGE_News_File(NewsTreeController &controller, const QString &path, const QString &siteId,
                     bool alertsOn, const std::function<void()> &onStored)
{
    FeedMergeJob job(controller, path, siteId, alertsOn, onStored);
    return job.runNow();
}

} // namespace brindle
