// The bell: a tone of 1000 Hz for 250 ms, as the console sounds it, and a
// flash of the screen for those who cannot hear it.

let audio = null;

export function ringBell(screen) {
  screen.classList.remove('bell');
  void screen.offsetWidth;  // restarts the flash
  screen.classList.add('bell');
  try {
    audio ??= new AudioContext();
    const tone = audio.createOscillator();
    const volume = audio.createGain();
    tone.frequency.value = 1000;
    volume.gain.value = 0.1;
    tone.connect(volume).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.25);
  } catch {
    // No sound here (no audio device, or the page has not been used yet): the flash stays.
  }
}
