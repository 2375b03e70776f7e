/*
 * Runs the source over a fixture's model, loading once with words and once with a refusal, and
 * checks what the card would read after each.
 */
#include "app/DictionaryHomeSource.h"

#include "dictionary/testsupport/DictionaryFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace orvelle::testing;
using Phase = screens::HomeDictionarySource::Phase;

TEST(DictionaryHomeSource, FollowsTheModelsPhaseAndWords) {
    DictionaryFixture f;
    f.peer.setWords({DictionaryPeer::Word::make("1", "Ada"), DictionaryPeer::Word::make("2", "Zürich")});
    DictionaryHomeSource source(f.model);
    // The spy is attached before the load, or the change to loading would go uncounted.
    QSignalSpy changed(&source, &screens::HomeDictionarySource::changed);
    EXPECT_EQ(source.phase(), Phase::idle);
    // Before a load the home list is absent, not empty.
    EXPECT_EQ(source.homeWords(), std::nullopt);

    f.load();
    EXPECT_EQ(source.phase(), Phase::loaded);
    EXPECT_EQ(source.loadedWords(), (QStringList{"Ada", "Zürich"}));
    // The default query is the home card's: its list follows at once.
    EXPECT_EQ(source.homeWords(), (QStringList{"Ada", "Zürich"}));
    EXPECT_GE(changed.count(), 2);  // loading, loaded (and the home list)
}

TEST(DictionaryHomeSource, AFailedListingShowsTheServiceText) {
    DictionaryFixture f;
    // Set before load(), so that the listing it starts meets the 401.
    f.peer.failListings(401);
    DictionaryHomeSource source(f.model);
    f.load();
    EXPECT_EQ(source.phase(), Phase::failed);
    EXPECT_EQ(source.failureMessage(), "Your session expired. Sign in again.");
    // A failed phase carries its message and no words.
    EXPECT_TRUE(source.loadedWords().isEmpty());
}
