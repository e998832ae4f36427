// Icon art from Data Dragon. Art is an enhancement: every tile shows its text label and every
// portrait its fallback text first, and an image is laid over them only once it has loaded.

import { escape, hasText } from './format.js';

// The service's origin; the content security policy admits images from it and nowhere else.
export const DDRAGON = 'https://ddragon.leagueoflegends.com';

// The catalogue as the `data_dragon` command answered it, or null until (unless) it arrives.
export let icons = null;

// Start-up hands the catalogue over once; it is never replaced.
export function setIcons(catalog) {
  if (icons === null) icons = catalog;
}

// The entry of one of the catalogue's id maps (keyed by decimal text), or undefined.
function entry(map, key) {
  if (map == null || !Object.hasOwn(map, key)) return undefined;
  const value = map[key];
  return typeof value === 'string' ? value : undefined;
}

// The image address for a holder's kind and key, or null.
export function iconUrl(kind, key) {
  if (icons === null) return null;
  const version = icons.version;
  switch (kind) {
    case 'item':
      return DDRAGON + '/cdn/' + version + '/img/item/' + key + '.png';
    case 'champ':
      return DDRAGON + '/cdn/' + version + '/img/champion/' + key + '.png';
    case 'spell': {
      const file = entry(icons.spells, key);
      return file ? DDRAGON + '/cdn/' + version + '/img/spell/' + file : null;
    }
    case 'perk': {
      // Rune art is the one kind served without a version.
      const path = entry(icons.perks, key);
      return path ? DDRAGON + '/cdn/img/' + path : null;
    }
    default:
      return null;
  }
}

// One image per address whose art has loaded, for the rest of the run. The web view takes an
// image from its memory without asking again only while something in the page holds it; once
// the last element showing it is gone, an answer that came without a lifetime of its own counts
// as stale and the next holder would fetch it anew. An image of its own (never in the document,
// so it holds no holder or markup alive) keeps each one in reach.
const keptArt = new Map();

function keepArt(url) {
  if (keptArt.has(url)) return;
  const kept = new Image();
  kept.src = url;
  keptArt.set(url, kept);
}

// Puts art into every holder of the document that lacks it, and names rune tiles drawn before
// the catalogue came. Cheap enough to run after every render.
export function paintIcons() {
  if (icons === null) return;
  for (const holder of document.querySelectorAll('[data-icon]')) {
    const value = holder.getAttribute('data-icon');
    const colon = value.indexOf(':');
    if (colon < 0) continue;
    const kind = value.slice(0, colon);
    const key = value.slice(colon + 1);

    if (kind === 'perk') {
      const label = holder.querySelector('.tile-l');
      if (label && label.textContent.startsWith('#')) {
        const name = perkName(Number(key));
        if (name !== undefined) {
          // Through the label itself: replacing the holder's text would drop its image.
          label.textContent = tileLabelText(name);
          holder.title = name;
        }
      }
    }

    if (holder.querySelector('img')) continue;
    const url = iconUrl(kind, key);
    if (url === null) continue;
    const img = document.createElement('img');
    img.alt = '';
    img.loading = 'lazy';
    // A failed image leaves the label and is asked for again at the next paint.
    img.addEventListener('error', () => img.remove());
    img.addEventListener('load', () => {
      holder.classList.add('has-art');
      keepArt(url);
    });
    img.src = url;
    holder.prepend(img);
  }
}

// A champion portrait with a text fallback. An unchanged champion is left alone, so a header
// repainted on every game reading does not blink.
export function setPortrait(holder, key, fallback) {
  const wanted = key ? 'champ:' + key : '';
  if (holder.getAttribute('data-painted') === wanted) return;
  holder.setAttribute('data-painted', wanted);
  holder.classList.remove('has-art');
  holder.textContent = fallback;
  if (key) {
    holder.setAttribute('data-icon', 'champ:' + key);
  } else {
    holder.removeAttribute('data-icon');
  }
  paintIcons();
}

// The display name of a rune, rune style or stat shard, or undefined.
export function perkName(id) {
  if (icons === null) return undefined;
  return entry(icons.perkNames, String(id));
}

// The stand-by text of a tile: the trimmed name cut to nine characters, never inside a
// surrogate pair. The whole name is in the tooltip.
export function tileLabelText(name) {
  return Array.from(name.trim()).slice(0, 9).join('');
}

// The label of a tile, escaped: the name when there is one, else "#" and the id.
function tileLabel(id, name) {
  return escape(hasText(name) ? tileLabelText(name) : '#' + id);
}

// One icon tile, made without art: `paintIcons` adds it.
export function tile(id, name, cls = 'tile', kind = 'item', title) {
  const tip = title != null ? title : name != null ? name : String(id);
  return (
    '<div class="' + cls + '" data-icon="' + kind + ':' + escape(String(id)) + '" title="' +
    escape(tip) + '"><span class="tile-l">' + tileLabel(id, name) + '</span></div>'
  );
}
