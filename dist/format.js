// Every number the page shows is formatted here, and every outside text put into markup passes
// `escape`. The native side sends rates as fractions and counts as plain numbers.

// 0.531 → "53.1%"; null for anything that is not a number.
export function percent(rate) {
  if (typeof rate !== 'number') return null;
  return (rate * 100).toFixed(1) + '%';
}

const enUS = new Intl.NumberFormat('en-US', { maximumFractionDigits: 3 });

// 18402 → "18,402", whatever the web view's own locale; null for anything that is not a number.
export function count(n) {
  if (typeof n !== 'number') return null;
  const text = enUS.format(n);
  // Intl signs a zero that was negative, or that a negative value rounded to.
  return text === '-0' ? '0' : text;
}

// The statistics line of a block: the bold win rate and the game count, as markup.
export function statLine(stats) {
  if (stats == null) return '';
  const halves = [];
  const rate = percent(stats.winRate);
  if (rate !== null) halves.push('<b>' + rate + '</b>');
  const games = count(stats.games);
  if (games !== null) halves.push(games + ' games');
  return halves.join(' · ');
}

// Sample size, never the win rate, picks the rail: a build off 40 games must not look as sure
// as one off 18,000.
export function railFor(stats) {
  const games = stats == null ? undefined : stats.games;
  if (typeof games !== 'number') return 'rail lo';
  if (games >= 1000) return 'rail';
  if (games >= 100) return 'rail mid';
  return 'rail lo';
}

// A string with something other than white space in it.
export function hasText(value) {
  return typeof value === 'string' && value.trim() !== '';
}

const references = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Safe as element text and inside a double-quoted attribute. Escape each text exactly once.
export function escape(text) {
  return String(text).replace(/[&<>"']/g, (c) => references[c]);
}

// The game clock as the scoreboard shows it: 3725.4 → "62:05".
export function clock(seconds) {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  return Math.floor(whole / 60) + ':' + String(whole % 60).padStart(2, '0');
}
