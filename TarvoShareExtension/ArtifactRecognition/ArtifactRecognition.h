#pragma once
// Artifact recognition in one include: the project signature, the recommendation reply and the
// shell-script candidates with their ranking.
#include "TarvoShareExtension/ArtifactRecognition/ArtifactArchiveEntry.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactCandidateRanker.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactProjectSignature.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactRecommendationResponse.h"
