// The layout of the dialog box that "dialogBox.sce" carries, shared by its
// generator and the test that checks the dialog texts fit it.
#pragma once

namespace screens {

// The page text is laid out in the "MessageSpot" node's space in a box 320
// units wide at scale 0.4; of the 500 units the box allows below its top, the
// panel shows this many.
constexpr float kDialogTextShownHeight = 120.0f;

}  // namespace screens
