// quillforge page start-up. The shared pieces live in their own modules: bridge.js (commands
// and events), format.js (numbers and escaping), icons.js (Data Dragon art), render.js (builds
// and notices).

import { el, invoke } from './bridge.js';
import { escape } from './format.js';

const searchScreen = el('s-search');

invoke('source_label').then(
  (label) => {
    const foot = searchScreen.querySelector('.foot');
    if (!foot) return;
    foot.insertAdjacentHTML('beforeend', '<span class="src">' + escape(label) + '</span>');
  },
  () => {},
);
