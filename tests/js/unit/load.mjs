// Loads the page's plain scripts the way Node sees them (CommonJS exports).
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

/** One of the page's scripts by its name in static/ ("cross" → static/cross.js). */
export const load = (name) => require('../../../static/' + name + '.js');
export const F = load('format');
