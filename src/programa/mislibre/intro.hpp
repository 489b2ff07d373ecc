// The intro shown before anything else.
#pragma once

// The intro's animation: the author's banner and the two brackets closing in on PRESENTA.
void present();
// The whole intro: the animation, then the title screen with the version and the contact.
int presenta();
